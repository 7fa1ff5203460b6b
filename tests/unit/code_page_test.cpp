// The layer's Windows-1252 conversions, checked against the C library's own
// CP1252 converter over every byte and every character below U+10000.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <string>

#include "../../platform/linux/code_page.h"

namespace {

// What iconv makes of the bytes, or "" when it refuses them.
std::string Iconv(const char* to, const char* from, const std::string& bytes) {
  iconv_t converter = iconv_open(to, from);
  EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1)) << from << " to " << to;
  if (converter == reinterpret_cast<iconv_t>(-1)) return "";
  std::string in = bytes;
  char out[16];
  char* inAt = in.data();
  char* outAt = out;
  std::size_t inLeft = in.size(), outLeft = sizeof out;
  std::size_t done = iconv(converter, &inAt, &inLeft, &outAt, &outLeft);
  iconv_close(converter);
  return done == static_cast<std::size_t>(-1) || inLeft != 0 ? "" : std::string(out, outAt);
}

std::string Utf8(std::uint32_t code) {
  std::string out;
  AppendUtf8(out, code);
  return out;
}

bool UndefinedIn1252(std::uint32_t code) {
  return code == 0x81 || code == 0x8D || code == 0x8F || code == 0x90 || code == 0x9D;
}

TEST(CodePage, EveryByteIsTheCharacterTheCLibrarySays) {
  for (unsigned byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    std::string one(1, static_cast<char>(byte));
    std::string utf8 = Windows1252ToUtf8(one);
    // The five bytes 1252 leaves undefined have no character in the C library;
    // they stand for the C1 controls of their value, as Windows' table has them.
    EXPECT_EQ(utf8, UndefinedIn1252(byte) ? Utf8(byte) : Iconv("UTF-8", "CP1252", one));
    EXPECT_EQ(Utf8ToWindows1252(utf8), one) << "the way back";
  }
}

TEST(CodePage, EveryCharacterBecomesItsByteOrAQuestionMark) {
  int inCodePage = 0;
  for (std::uint32_t code = 0; code < 0x10000; ++code) {
    if (code >= 0xD800 && code < 0xE000) continue;
    std::string utf32 = {static_cast<char>(code & 0xFF), static_cast<char>(code >> 8), 0, 0};
    std::string expected =
        UndefinedIn1252(code) ? std::string(1, static_cast<char>(code)) : Iconv("CP1252", "UTF-32LE", utf32);
    if (expected.empty())
      expected = "?";
    else
      ++inCodePage;
    std::string utf16 = utf32.substr(0, 2);
    if (Utf16ToWindows1252(utf16) != expected || Utf8ToWindows1252(Utf8(code)) != expected)
      ADD_FAILURE() << "U+" << std::hex << code << ": " << Utf16ToWindows1252(utf16) << " "
                    << Utf8ToWindows1252(Utf8(code)) << " instead of " << expected;
  }
  EXPECT_EQ(inCodePage, 256) << "one character for each byte";
}

// What is no UTF-8 passes as Windows-1252 bytes, a byte at a time, and the
// valid sequences around it are still converted.
TEST(CodePage, BytesThatAreNoUtf8PassAsTheyAre) {
  struct Case {
    const char* what;
    std::string text, expected;
  } cases[] = {
      {"a 1252 byte alone", "caf\xe9", "caf\xe9"},
      {"a stray continuation byte", "\xa9\xc3\xa9", "\xa9\xe9"},
      {"an overlong form", "\xc0\xaf/\xe0\x80\xaf", "\xc0\xaf/\xe0\x80\xaf"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\xf4\x90\x80\x80"},
      {"an encoded surrogate", "\xed\xb0\x80", "\xed\xb0\x80"},
      {"cut short at the end", "\xc3\xa9\xe2\x82", "\xe9\xe2\x82"},
      {"cut short by a character",
       "\xe2\x82"
       "a\xe2\x82\xac",
       "\xe2\x82"
       "a\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToWindows1252(c.text), c.expected) << c.what;
}

// UTF-16 past U+FFFF, paired or not, is one '?' for each character.
TEST(CodePage, SurrogatesAreOneQuestionMarkEach) {
  struct Case {
    const char* what;
    std::u16string units;
    std::string expected;
  } cases[] = {
      {"a pair", u"a\U0001F600b", "a?b"},
      {"two pairs", u"\U0001F600\U00010000", "??"},
      {"a high one alone", std::u16string(u"a") + char16_t(0xD83D) + u"b", "a?b"},
      {"a low one alone", std::u16string(1, char16_t(0xDE00)), "?"},
      {"a high one at the end", std::u16string(1, char16_t(0xD83D)), "?"},
  };
  for (const Case& c : cases) {
    std::string bytes;
    for (char16_t unit : c.units) {
      bytes += static_cast<char>(unit & 0xFF);
      bytes += static_cast<char>(unit >> 8);
    }
    EXPECT_EQ(Utf16ToWindows1252(bytes), c.expected) << c.what;
    EXPECT_EQ(Utf16ToWindows1252(bytes + "A"), c.expected) << c.what << ", with an odd byte after it";
  }
}

}  // namespace
