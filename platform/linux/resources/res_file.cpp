/*
 * Turns raw .res bytes into a list of typed, named entries, and reads the dimensions out of a
 * bitmap entry's data. ParseResFile walks the entries in order and uses ReadId for the two
 * variable-length ids in each header. The entries point into the caller's buffer, which must
 * therefore outlive them. ReadBitmapInfo works separately on the data of one such entry.
 */
#include "res_file.h"
#include "../ascii.h"
#include "../little_endian.h"

namespace {

// Reads a type or name field of an entry header; false when it overruns it.
bool ReadId(const BYTE* header, std::size_t headerSize, std::size_t& at, ResourceId& id) {
  if (at + 2 > headerSize) return false;
  if (ReadLe16(header + at) == ordinalMarker) {
    if (at + 4 > headerSize) return false;
    id = ResourceId{true, ReadLe16(header + at + 2), ""};
    at += 4;
    return true;
  }
  id = ResourceId{false, 0, ""};
  for (;;) {
    if (at + 2 > headerSize) return false;
    WORD c = ReadLe16(header + at);
    at += 2;
    if (c == 0) return true;
    // Names are stored as 16-bit units; one of 128 or above becomes a single '?', which keeps the
    // text plain ASCII.
    id.text += c < 128 ? AsciiUpper(static_cast<char>(c)) : '?';
  }
}

}  // namespace

bool ParseResFile(const BYTE* base, std::size_t total, std::vector<ResourceEntry>& entries) {
  std::size_t offset = 0;
  while (offset < total) {
    if (total - offset < 8) return false;
    const BYTE* entry = base + offset;
    std::size_t dataSize = ReadLe32(entry), headerSize = ReadLe32(entry + 4);
    // The order matters: headerSize is checked against the remaining bytes before it is subtracted
    // from them, so the unsigned difference cannot wrap round.
    if (headerSize < 32 || headerSize > total - offset || dataSize > total - offset - headerSize) return false;
    ResourceEntry r = {};
    std::size_t at = 8;
    if (!ReadId(entry, headerSize, at, r.type) || !ReadId(entry, headerSize, at, r.name)) return false;
    // The fixed fields start on a four-byte boundary. Two numeric ids end at 16, and the 16 bytes
    // after them make the minimum header of 32; ids ending at 18 move the fields to 20.
    at = (at + 3) & ~static_cast<std::size_t>(3);
    if (at + 16 > headerSize) return false;
    r.language = ReadLe16(entry + at + 6);
    r.data = entry + headerSize;
    r.size = static_cast<DWORD>(dataSize);
    // Every .res file starts with an empty marker entry.
    if (!(r.type.isNumber && r.type.number == 0 && dataSize == 0)) entries.push_back(r);
    std::size_t next = offset + headerSize + dataSize;
    // Skips the padding between entries: data ending at 37 puts the next entry at 40. Padding
    // missing after the last entry does no harm, as the loop just ends.
    offset = next + ((4 - next % 4) % 4);
  }
  return true;
}

bool ReadBitmapInfo(const BYTE* h, DWORD size, BitmapInfo& info) {
  if (size < 40) return false;
  DWORD headerSize = ReadLe32(h);
  LONG width = static_cast<LONG>(ReadLe32(h + 4)), height = static_cast<LONG>(ReadLe32(h + 8));
  WORD planes = ReadLe16(h + 12), bits = ReadLe16(h + 14);
  DWORD compression = ReadLe32(h + 16), coloursUsed = ReadLe32(h + 32);
  if (headerSize < 40 || headerSize > size || width <= 0 || height == 0 || height == static_cast<LONG>(0x80000000u) ||
      planes != 1 || compression != 0)
    return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  unsigned long long colours = bits <= 8 ? (coloursUsed != 0 ? coloursUsed : (1ull << bits)) : coloursUsed;
  // Rows are padded to whole 32-bit units: 10 pixels of 24 bits are 240 bits, which take 8 units,
  // or 32 bytes.
  unsigned long long stride = ((static_cast<unsigned long long>(width) * bits + 31) / 32) * 4;
  // A negative height marks rows stored top first; only the row count is kept, so that order is
  // lost to the caller.
  unsigned long long rows = static_cast<unsigned long long>(height < 0 ? -static_cast<long long>(height) : height);
  if (headerSize + colours * 4 + stride * rows > size) return false;
  info = BitmapInfo{width, static_cast<LONG>(rows), static_cast<LONG>(stride), bits};
  return true;
}
