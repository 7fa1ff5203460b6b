// Any bytes as a .res file, and each entry as a bitmap. Every input is copied
// into a buffer of exactly its size, so AddressSanitizer sees any read past it.
#include <cstdint>
#include <vector>

#include "../../platform/linux/resources/res_file.h"
#include "fuzz_targets.h"

namespace {

bool UpperCased(const ResourceId& id) {
  if (id.isNumber) return id.text.empty();
  return id.text.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos;
}

void CheckBitmap(const ResourceEntry& entry) {
  std::vector<BYTE> bytes(entry.data, entry.data + entry.size);
  BitmapInfo info;
  if (!ReadBitmapInfo(bytes.data(), entry.size, info)) return;
  WORD bits = info.bitsPerPixel;
  FUZZ_CHECK(bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32);
  FUZZ_CHECK(info.width > 0 && info.height > 0);
  // Rows of whole four-byte words that hold a row's pixels, all after the header.
  auto stride = static_cast<std::uint64_t>(info.widthBytes);
  FUZZ_CHECK(stride % 4 == 0 && stride * 8 >= static_cast<std::uint64_t>(info.width) * bits &&
             stride * 8 < static_cast<std::uint64_t>(info.width) * bits + 32);
  FUZZ_CHECK(40 + stride * static_cast<std::uint64_t>(info.height) <= entry.size);
}

}  // namespace

int FuzzResFile(const std::uint8_t* data, std::size_t size) {
  std::vector<BYTE> bytes(data, data + size);
  std::vector<ResourceEntry> entries;
  ParseResFile(bytes.data(), bytes.size(), entries);

  // Entries in the file's order, each after a header of at least 32 bytes, all within the file.
  auto base = reinterpret_cast<std::uintptr_t>(bytes.data());
  std::uintptr_t previousEnd = 0;
  for (const ResourceEntry& e : entries) {
    std::uintptr_t at = reinterpret_cast<std::uintptr_t>(e.data) - base;
    FUZZ_CHECK(at >= previousEnd + 32 && at <= size && e.size <= size - at);
    previousEnd = at + e.size;
    // The empty marker every file starts with is not an entry.
    FUZZ_CHECK(!(e.type.isNumber && e.type.number == 0 && e.size == 0));
    FUZZ_CHECK(UpperCased(e.type) && UpperCased(e.name));
    CheckBitmap(e);
  }

  // The entries read do not depend on what follows them: the file cut after the
  // last one is whole and gives the same.
  if (!entries.empty()) {
    std::vector<BYTE> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(previousEnd));
    std::vector<ResourceEntry> again;
    FUZZ_CHECK(ParseResFile(cut.data(), cut.size(), again));
    FUZZ_CHECK(again.size() == entries.size());
    for (std::size_t i = 0; i < again.size(); ++i)
      FUZZ_CHECK(again[i].data - cut.data() == entries[i].data - bytes.data() && again[i].size == entries[i].size &&
                 again[i].language == entries[i].language && again[i].type.number == entries[i].type.number &&
                 again[i].name.text == entries[i].name.text);
  }
  return 0;
}
