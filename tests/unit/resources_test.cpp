// The program's resources as the layer finds them in the embedded .res, and
// the parser's refusal of damaged ones.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../platform/linux/resources/res_file.h"
#include "../../resources/resource_ids.h"
#include "../../scene/textures.h"

namespace {

// The top byte is widened to DWORD before its shift, because a value of 0x80 or more moved up 24
// bits would reach the sign bit of an int. The dialog style 0x80C800C0 needs this.
DWORD Read32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24; }
WORD Read16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }

// A missing resource gives an empty string, so callers test the size before they read at fixed
// offsets. The explicit length keeps the zero bytes of binary data.
std::string Bytes(int id, LPCSTR type) {
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), type);
  if (found == nullptr) return "";
  const char* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
  return std::string(data, SizeofResource(module, found));
}

// A UTF-16 string of a dialog template; moves past it.
std::string Utf16(const BYTE*& p) {
  // Each unit is cut to its low byte, which is enough for the ASCII texts compared here. The last
  // step skips the terminator, so the caller's pointer lands on the next field.
  std::string text;
  for (; Read16(p) != 0; p += 2) text += static_cast<char>(Read16(p));
  p += 2;
  return text;
}

TEST(Resources, TheThreeBitmapsAndTheirHeaders) {
  struct Case {
    int id;
    LONG width, height;
    DWORD size;
    LONG pelsPerMeter;
  } cases[] = {{BackgroundBitmapId, 800, 600, 1440040, 0},
               {ParticleBitmapId, 128, 128, 49192, 3780},
               {FontBitmapId, 256, 256, 196648, 3780}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::string bytes = Bytes(c.id, RT_BITMAP);
    // Fatal, since the reads below use fixed offsets. The size is the 40-byte header plus three
    // bytes a pixel: 128 * 128 * 3 + 40 = 49192.
    ASSERT_EQ(bytes.size(), c.size);
    const BYTE* h = reinterpret_cast<const BYTE*>(bytes.data());
    const DWORD expected[] = {40, static_cast<DWORD>(c.width), static_cast<DWORD>(c.height)};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Read32(h + 4 * i), expected[i]);
    EXPECT_EQ(Read16(h + 12), 1);
    EXPECT_EQ(Read16(h + 14), 24);
    EXPECT_EQ(Read32(h + 16), 0u);
    EXPECT_EQ(Read32(h + 20), c.size - 40);
    EXPECT_EQ(Read32(h + 24), static_cast<DWORD>(c.pelsPerMeter));
    EXPECT_EQ(Read32(h + 28), static_cast<DWORD>(c.pelsPerMeter));
    EXPECT_EQ(Read32(h + 32), 0u);
    EXPECT_EQ(Read32(h + 36), 0u);

    // The loader hands on the pixels in place: 40 bytes in, to the last byte.
    LONG width = 0, height = 0;
    HMODULE module = GetModuleHandleA(nullptr);
    const BYTE* start = static_cast<const BYTE*>(
        LockResource(LoadResource(module, FindResourceA(module, MAKEINTRESOURCEA(c.id), RT_BITMAP))));
    const BYTE* pixels = LoadBitmapResource(c.id, &width, &height);
    EXPECT_EQ(pixels, start + 40);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    // Multiplying without row padding holds because all three widths give rows that are already a
    // multiple of four bytes, such as 800 * 3 = 2400.
    EXPECT_EQ(pixels + width * height * 3, start + c.size);
  }
  // The -1 is a marker: an id with no bitmap must return null and leave the caller's width as it
  // was.
  LONG width = -1, height = -1;
  EXPECT_EQ(LoadBitmapResource(999, &width, &height), nullptr);
  EXPECT_EQ(width, -1);
}

TEST(Resources, CreditsDialogTemplate) {
  std::string bytes = Bytes(CreditsDialogId, RT_DIALOG);
  ASSERT_FALSE(bytes.empty());
  const BYTE* p = reinterpret_cast<const BYTE*>(bytes.data());
  const BYTE* end = p + bytes.size();
  EXPECT_EQ(Read32(p), 0x80C800C0u);
  EXPECT_EQ(Read32(p + 4), 0u);
  EXPECT_EQ(Read16(p + 8), 5);
  const WORD box[] = {0, 0, 191, 79};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Read16(p + 10 + 2 * i), box[i]);
  // The fixed part is 18 bytes: two DWORDs, the control count and the four box values. Menu,
  // class, title and font follow with variable length, so from here the pointer walks field by
  // field.
  p += 18;
  EXPECT_EQ(Read16(p), 0) << "no menu";
  p += 2;
  EXPECT_EQ(Read16(p), 0) << "the system's dialog class";
  p += 2;
  EXPECT_EQ(Utf16(p), "Credits");
  EXPECT_EQ(Read16(p), 8);
  p += 2;
  EXPECT_EQ(Utf16(p), "MS Sans Serif");
  struct Control {
    DWORD style;
    WORD x, y, cx, cy, id, classOrdinal;
    const char* text;  // "#1": the number 1
  } controls[] = {
      {0x50010001, 134, 7, 50, 14, 1, 0x80, "OK"},
      {0x50010000, 134, 25, 50, 14, 2, 0x80, "Cancel"},
      {0x50020000, 7, 14, 91, 11, 0xFFFF, 0x82, "Author: Dralin Project"},
      {0x50020000, 7, 25, 96, 8, 0xFFFF, 0x82, "Email: dralin@example.org"},
      {0x50001003, 147, 44, 23, 21, 0xFFFF, 0x82, "#1"},
  };
  for (const Control& c : controls) {
    SCOPED_TRACE(c.text);
    // Each control starts on a multiple of four counted from the start of the template, not from
    // the memory address. The first begins at offset 68 as it is; the OK button ends at 98, so the
    // next begins at 100.
    p = reinterpret_cast<const BYTE*>(bytes.data()) + ((p - reinterpret_cast<const BYTE*>(bytes.data()) + 3) & ~3);
    ASSERT_LE(p + 18, end);
    EXPECT_EQ(Read32(p), c.style);
    EXPECT_EQ(Read32(p + 4), 0u) << "no extended style";
    const WORD place[] = {c.x, c.y, c.cx, c.cy, c.id};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Read16(p + 8 + 2 * i), place[i]);
    p += 18;
    // 0xFFFF says that a number follows in place of a class name string.
    EXPECT_EQ(Read16(p), 0xFFFF);
    EXPECT_EQ(Read16(p + 2), c.classOrdinal);
    p += 4;
    // The text uses the same marker. A numbered one takes four bytes and has no terminator, so it
    // must be told apart before Utf16 is tried.
    if (Read16(p) == 0xFFFF) {
      EXPECT_EQ("#" + std::to_string(Read16(p + 2)), c.text);
      p += 4;
    } else {
      EXPECT_EQ(Utf16(p), c.text);
    }
    EXPECT_EQ(Read16(p), 0) << "no creation data";
    p += 2;
  }
}

TEST(Resources, IconGroupAndName) {
  std::string group = Bytes(SaverIconId, RT_GROUP_ICON);
  // A 6-byte group header and one 14-byte entry, so the group holds a single image.
  ASSERT_EQ(group.size(), 6u + 14u);
  const BYTE* g = reinterpret_cast<const BYTE*>(group.data());
  EXPECT_EQ(Read16(g), 0);
  EXPECT_EQ(Read16(g + 2), 1);
  EXPECT_EQ(Read16(g + 4), 1);
  EXPECT_EQ(g[6], 32);
  EXPECT_EQ(g[7], 32);
  EXPECT_EQ(g[8], 16);
  EXPECT_EQ(Read16(g + 10), 1);
  EXPECT_EQ(Read16(g + 12), 4);
  EXPECT_EQ(Read32(g + 14), 744u);
  // The entry ends with the id of the image's own RT_ICON resource, so the icon is found through
  // the group and not by a fixed number.
  WORD image = Read16(g + 18);
  std::string icon = Bytes(image, RT_ICON);
  // 744 is a 40-byte header, 16 colours of 4 bytes, 512 bytes of 4-bit pixels and a 128-byte mask.
  ASSERT_EQ(icon.size(), 744u);
  EXPECT_EQ(Read32(reinterpret_cast<const BYTE*>(icon.data()) + 8), 64u) << "colour image and mask";

  // String 1 is the second of the sixteen strings of block 1.
  std::string block = Bytes(SaverNameStringId / 16 + 1, RT_STRING);
  const BYTE* s = reinterpret_cast<const BYTE*>(block.data());
  std::vector<std::string> strings;
  // Strings in a block carry a length in front and no terminator; an unused slot is just a zero
  // length. A missing block yields no strings and fails the count below.
  for (int i = 0; i < 16 && s + 2 <= reinterpret_cast<const BYTE*>(block.data()) + block.size(); ++i) {
    WORD length = Read16(s);
    s += 2;
    std::string text;
    for (WORD k = 0; k < length; ++k, s += 2) text += static_cast<char>(Read16(s));
    strings.push_back(text);
  }
  ASSERT_EQ(strings.size(), 16u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(strings[static_cast<std::size_t>(i)], i == 1 ? "DRALIN" : "") << i;
}

// A .res entry: sizes, numbered type and name, the fixed fields, the data.
std::string Entry(WORD type, WORD name, const std::string& data) {
  std::string e;
  auto put32 = [&](DWORD v) {
    for (int i = 0; i < 4; ++i) e += static_cast<char>(v >> (8 * i));
  };
  auto put16 = [&](WORD v) {
    e += static_cast<char>(v);
    e += static_cast<char>(v >> 8);
  };
  put32(static_cast<DWORD>(data.size()));
  // The header size counts all that comes before the data: 8 bytes of sizes, 4 each for type and
  // name, and 16 of fixed fields.
  put32(32);
  put16(0xFFFF);
  put16(type);
  put16(0xFFFF);
  put16(name);
  put32(0);
  put16(0x30);
  put16(2057);
  put32(0);
  put32(0);
  // The data size written above leaves out the padding that follows, which brings the next entry
  // to a multiple of four.
  e += data;
  while (e.size() % 4 != 0) e += '\0';
  return e;
}

TEST(Resources, DamagedFilesAreRefusedAtTheDamage) {
  std::string bitmap(40, '\0');
  // The entries start at 0, 32 and 104, and the file ends at 140. The empty first one is the
  // format's opening marker and is not counted, so the whole file yields two.
  const std::string good = Entry(0, 0, "") + Entry(2, 7, bitmap) + Entry(6, 1, "abcd");
  struct Case {
    const char* what;
    std::string bytes;
    bool whole;
    std::size_t usable;
  } cases[] = {
      {"whole", good, true, 2},
      {"cut inside the last entry's data", good.substr(0, good.size() - 2), false, 1},
      {"cut inside a header", good.substr(0, 32 + 10), false, 0},
      {"a data size that overruns", good.substr(0, 32) + Entry(2, 7, bitmap).replace(0, 1, "\xff"), false, 0},
      {"a header size below the minimum", good.substr(0, 32) + Entry(2, 7, bitmap).replace(4, 1, "\x08"), false, 0},
      {"a name that runs past its header", good.substr(0, 32) + Entry(2, 7, bitmap).replace(12, 4, "A\0B\0", 4), false,
       0},
      {"empty", "", true, 0},
  };
  // The parser keeps the entries it read before the damage even when it returns false. In the name
  // case, "AB" and its terminator take six bytes, padded to offset 20, which leaves 12 of the 32
  // header bytes for 16 bytes of fixed fields.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy of exactly the bytes, so reading past them is caught by ASan or valgrind.
    std::vector<BYTE> copy(c.bytes.begin(), c.bytes.end());
    std::vector<ResourceEntry> entries;
    EXPECT_EQ(ParseResFile(copy.data(), copy.size(), entries), c.whole);
    EXPECT_EQ(entries.size(), c.usable);
  }
}

TEST(Resources, BitmapHeadersThatOverrunAreRefused) {
  // The size is that of the whole buffer, header included, and bytes not set stay zero, among them
  // the count of colours used.
  auto header = [](LONG width, LONG height, WORD bits, DWORD size) {
    std::vector<BYTE> h(size, 0);
    auto put32 = [&](int at, DWORD v) {
      for (int i = 0; i < 4; ++i) h[static_cast<std::size_t>(at + i)] = static_cast<BYTE>(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, static_cast<DWORD>(width));
    put32(8, static_cast<DWORD>(height));
    h[12] = 1;
    h[14] = static_cast<BYTE>(bits);
    return h;
  };
  // Rows are rounded up to four bytes: width 3 at 24 bits is 9 bytes, stored as 12, so two rows
  // need 24 and 18 are refused. At 8 bits a zero colour count means 256 entries, 1024 bytes, far
  // beyond the 8 given. The huge sizes would wrap in 32-bit arithmetic.
  struct Case {
    const char* what;
    std::vector<BYTE> data;
    bool accepted;
  } cases[] = {
      {"exact", header(4, 2, 24, 40 + 24), true},
      {"one byte short", header(4, 2, 24, 40 + 23), false},
      {"rows padded to four bytes", header(3, 2, 24, 40 + 2 * 12), true},
      {"padding missing", header(3, 2, 24, 40 + 2 * 9), false},
      {"a palette that does not fit", header(2, 2, 8, 40 + 8), false},
      {"huge width", header(0x7FFFFFFF, 0x7FFFFFFF, 24, 64), false},
      {"header only", header(1, 1, 24, 39), false},
      {"zero width", header(0, 2, 24, 64), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BitmapInfo info;
    EXPECT_EQ(ReadBitmapInfo(c.data.data(), static_cast<DWORD>(c.data.size()), info), c.accepted);
  }
}

}  // namespace
