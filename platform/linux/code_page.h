// Windows-1252, the ANSI code page of the English systems the saver was made
// for: the A functions' strings are in it, whatever the file spells them in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// ASCII is the same in all of them, and most names and values are ASCII.
bool IsAscii(std::string_view text);

// UTF-8 to Windows-1252. A byte that starts no valid UTF-8 sequence is taken
// as Windows-1252 already and kept, so hand-written 8-bit files of either kind
// read as meant. A character the code page lacks becomes '?'.
std::string Utf8ToWindows1252(std::string_view text);

// UTF-16LE to Windows-1252; an odd last byte is dropped. A character the code
// page lacks, a surrogate pair or a lone surrogate, becomes one '?'.
std::string Utf16ToWindows1252(std::string_view bytes);

// Windows-1252 to UTF-8. Every byte has a character, so the way back gives
// the same bytes.
std::string Windows1252ToUtf8(std::string_view text);

// The valid UTF-8 sequence at text[at]: its code point and length, or false
// (overlong forms, surrogates and code points past U+10FFFF are not UTF-8).
bool ReadUtf8(std::string_view text, std::size_t at, std::uint32_t& code, std::size_t& length);

void AppendUtf8(std::string& out, std::uint32_t code);

// The code page's byte for a Unicode code point, or false when it has none.
bool Windows1252Byte(std::uint32_t code, char& byte);
