/*
 * Converts text between Windows-1252 and Unicode, one code point at a time. One table serves both
 * directions: indexed by byte on the way to Unicode, searched by value on the way back. Outside
 * 0x80 to 0x9F a byte and its code point are the same number. Malformed UTF-8 is kept byte by
 * byte, while a lone UTF-16 surrogate becomes '?'.
 */
#include "code_page.h"

namespace {

// Bytes 0x80 to 0x9F; the rest of the code page is U+0000 to U+00FF. The five
// the code page leaves undefined stand for the C1 controls of their value, as
// in Windows' own table, so they too come back as they went.
const char16_t high[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

const char lacking = '?';

std::uint32_t CodePoint(unsigned char byte) { return byte >= 0x80 && byte < 0xA0 ? high[byte - 0x80] : byte; }

// The preset '?' stands when Windows1252Byte fails, since that leaves byte untouched.
char Byte(std::uint32_t code) {
  char byte = lacking;
  Windows1252Byte(code, byte);
  return byte;
}

}  // namespace

bool Windows1252Byte(std::uint32_t code, char& byte) {
  // Codes 0x80 to 0x9F must go to the table: byte 0x80 means U+20AC, so U+0080 itself finds no
  // byte.
  if (code < 0x80 || (code >= 0xA0 && code < 0x100)) {
    byte = static_cast<char>(code);
    return true;
  }
  for (unsigned i = 0; i < 32; ++i) {
    if (high[i] == code) {
      byte = static_cast<char>(0x80 + i);
      return true;
    }
  }
  return false;
}

bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Needs at < text.size(), as the lead byte is read unchecked. On false, code and length may
// already be overwritten.
bool ReadUtf8(std::string_view text, std::size_t at, std::uint32_t& code, std::size_t& length) {
  unsigned char lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) {
    code = lead;
    length = 1;
    return true;
  }
  // 0xC0 and 0xC1 could only start overlong forms of ASCII, so they fall through to the refusal;
  // leads from 0xF5 up would pass U+10FFFF.
  if (lead >= 0xC2 && lead < 0xE0) {
    code = lead & 0x1F;
    length = 2;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    code = lead & 0x0F;
    length = 3;
  } else if (lead >= 0xF0 && lead < 0xF5) {
    code = lead & 0x07;
    length = 4;
  } else {
    return false;
  }
  if (text.size() - at < length) return false;
  for (std::size_t k = 1; k < length; ++k) {
    unsigned char more = static_cast<unsigned char>(text[at + k]);
    if ((more & 0xC0) != 0x80) return false;
    code = code << 6 | (more & 0x3F);
  }
  // Refuses longer overlong forms: E0 9F BF decodes to 0x7FF, which fits in two bytes.
  if (length == 3 && code < 0x800) return false;
  if (length == 4 && (code < 0x10000 || code > 0x10FFFF)) return false;
  return code < 0xD800 || code >= 0xE000;
}

void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::string Utf8ToWindows1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::uint32_t code = 0;
    std::size_t length = 1;
    if (ReadUtf8(text, i, code, length)) {
      out += Byte(code);
    } else {
      // Consumes one byte, whatever length ReadUtf8 left: in E9 74 65 the lead claims three bytes,
      // but 74 continues nothing and must be read next on its own.
      out += text[i];
      length = 1;
    }
    i += length;
  }
  return out;
}

std::string Utf16ToWindows1252(std::string_view bytes) {
  std::string out;
  std::size_t count = bytes.size() / 2;
  out.reserve(count);
  auto unit = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                      static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  };
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t code = unit(i);
    // A pair is one character, past U+FFFF and so never in the code page.
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < count && unit(i + 1) >= 0xDC00 && unit(i + 1) < 0xE000) ++i;
    out += code >= 0xD800 && code < 0xE000 ? lacking : Byte(code);
  }
  return out;
}

std::string Windows1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(2 * text.size());
  // One byte can become three: 0x80 is U+20AC, written E2 82 AC, so out may outgrow the reserve.
  for (char c : text) AppendUtf8(out, CodePoint(static_cast<unsigned char>(c)));
  return out;
}
