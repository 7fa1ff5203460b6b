// Writing the registry: the edits of a .reg file's text, and the layer's write
// calls over real files, locks and processes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "../../platform/linux/ascii.h"
#include "../../platform/linux/registry/reg_file.h"
#include "../../platform/linux/registry/reg_writer.h"
#include "../../platform/linux/win32_names.h"
#include "../../platform/win32.h"
#include "../fuzz/fuzz_seeds.h"
#include "../support/capture.h"
#include "../support/trace.h"
#include "../support/temp_folder.h"

namespace {

// The key the password tests work on, spelled as the fixture's own section. Changes built from it
// find that section by its lowered index, and a section made for it in a new file carries this
// spelling.
const char* const desktop = "HKEY_CURRENT_USER\\Control Panel\\desktop";
// It is 75 characters long and holds no quote or backslash, so it goes between quotes unescaped.
// With its NUL it is the 76 bytes that the trace tests expect as the size, and its "argon2id" is
// the text they search for to show that no data got into the trace.
const char* const hash = "$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHRzYWx0$aGFzaGhhc2hoYXNoaGFzaGhhc2g";

// Copies the four bytes as they lie in memory, so on a little-endian machine Dword(0x1e) is 1e 00
// 00 00. That is the form in which the tree holds a dword's data and in which the calls take it.
std::string Dword(DWORD value) { return std::string(reinterpret_cast<const char*>(&value), 4); }
// The NUL is counted in the string's size, so comparing data also checks the terminator. It
// matches the calls that pass strlen + 1 as their size.
std::string Sz(const std::string& text) { return text + '\0'; }

// The tree as text, so that a difference shows where it is.
std::string Dump(const RegTree& tree) {
  // Values are shown by their stored spelling and not by the lowered map key, so two trees that
  // differ only in the case of a value's name give different text. Keys are shown by their index,
  // so the spelling of a section is not compared.
  std::string shown;
  for (const auto& [index, key] : tree) {
    shown += "[" + index + "]\n";
    for (const auto& [lowered, value] : key.values) {
      // A 32-bit type takes at most ten digits, which with the colon and the NUL is 12 of the 16
      // bytes.
      char type[16];
      std::snprintf(type, sizeof type, "%u:", value.type);
      shown += "  \"" + value.name + "\" " + type;
      // The bytes are taken as unsigned char because a signed char of 0xff would be widened to a
      // negative int and print as ffffffff, cut short by the four-byte buffer.
      for (unsigned char c : value.data) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02x", c);
        shown += byte;
      }
      shown += "\n";
    }
  }
  return shown;
}

// What the comparisons need from one parse. The reasons are kept beside the tree because an edit
// could give the right tree and still make a line unreadable, or hide one that was.
struct Parsed {
  RegTree tree;
  std::vector<std::string> reasons;  // the warnings' reasons, in order
};
// Starts from an empty tree, so the result depends on the text alone and two parses can be
// compared.
Parsed Parse(const std::string& text) {
  Parsed parsed;
  std::vector<RegWarning> warnings;
  ParseRegText(text, parsed.tree, warnings);
  for (const RegWarning& w : warnings) parsed.reasons.push_back(w.reason);
  return parsed;
}

// What the change does to the tree, as Windows does it: a value set again keeps
// its name's spelling.
void Apply(RegTree& tree, const RegChange& change) {
  // The tree is keyed by this index, so a path in another case must go through RegKeyIndex first,
  // or the change would land in a second key beside the first.
  std::string index = RegKeyIndex(change.keyPath);
  if (change.kind == RegChange::CreateKey) {
    // One entry is added and no ancestors: making Software\New Key in an empty file must give a
    // tree with that single key, since the parser too gives a key for a section and not for the
    // path above it.
    if (RegFindKey(tree, index) == nullptr) tree[index];
  } else if (change.kind == RegChange::SetValue) {
    // try_emplace leaves a value that is there alone and reports added as false. Setting
    // screensave_data over ScreenSave_Data therefore keeps the old name and takes the new type and
    // data. tree[index] makes the key when it is missing, as the edit does by adding a section.
    auto [value, added] = tree[index].values.try_emplace(AsciiLowered(change.name));
    if (added) value->second.name = change.name;
    value->second.type = change.type;
    value->second.data = change.data;
  } else {
    // Use this only for a deletion that the edit answered with Changed: for a missing key,
    // tree[index] would add an empty one and the trees would differ.
    tree[index].values.erase(AsciiLowered(change.name));
  }
}

// The edit gives the old tree with the change, and the same warnings.
void ExpectTreeWithChange(const std::string& old, const RegChange& change, const std::string& edited) {
  // Both texts are parsed afresh and the change is made in memory to the old tree, so the check
  // does not depend on where the edit put its lines. Equal reasons mean that the edit neither
  // repaired nor broke another statement: one that was unreadable before must still be so after.
  Parsed before = Parse(old), after = Parse(edited);
  Apply(before.tree, change);
  EXPECT_EQ(Dump(after.tree), Dump(before.tree));
  EXPECT_EQ(after.reasons, before.reasons);
}

// UTF-8 to a UTF-16LE file with its byte order mark (the code points below U+10000).
std::string Wide(const std::string& text) {
  // The byte order mark ff fe is what tells the parser that the file is UTF-16LE.
  std::string out = "\xff\xfe";
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    unsigned code = c;
    // The lead byte gives the length of the sequence, and the masks below keep its payload bits.
    // For é, c3 a9: length 2, code 03, then 03 << 6 | 29 = e9. For €, e2 82 ac: length 3, code 02,
    // then 82, then 20ac. The text must be whole UTF-8, as the bytes after the lead are read
    // without a check.
    std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : 3;
    if (length > 1) code = c & (length == 2 ? 0x1F : 0x0F);
    for (std::size_t k = 1; k < length; ++k) code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    // The low byte goes first: 20ac is written as ac 20.
    out += static_cast<char>(code & 0xFF);
    out += static_cast<char>(code >> 8);
    i += length;
  }
  return out;
}

RegChange Set(const std::string& key, const std::string& name, DWORD type, const std::string& data) {
  return {RegChange::SetValue, key, name, type, data};
}
// The type and the data have no meaning for a deletion; they are filled only because RegChange has
// one shape for its three kinds. Create does the same, and leaves the name empty too.
RegChange Delete(const std::string& key, const std::string& name) {
  return {RegChange::DeleteValue, key, name, REG_NONE, ""};
}
RegChange Create(const std::string& key) { return {RegChange::CreateKey, key, "", REG_NONE, ""}; }

// Where an edit goes, shown on small files. Each file is also tried as UTF-16
// (with an odd byte at its end, which is no part of any line) and must give
// the same edit there.
TEST(RegEditText, PlacesTheChangeAndKeepsTheRest) {
  const std::string h = "Windows Registry Editor Version 5.00\n\n";
  const std::string k = "[HKEY_CURRENT_USER\\K]\n";
  const std::string key = "HKEY_CURRENT_USER\\K";
  // The change of most cases. It writes 2 where the old texts hold 1 or 3, so a statement left as
  // it was shows in the comparison.
  const RegChange setV = Set(key, "V", REG_DWORD, Dword(2));
  const std::string newV = "\"V\"=dword:00000002\n";
  // The texts are given in UTF-8 with the line breaks the edit must keep. A few of the expected
  // texts hold more than the new statement: a new section is set off by a blank line before and
  // after it, and a file that ends in a backslash first gets a comment line, because otherwise the
  // new line would be read as the continuation of the cut statement.
  struct Case {
    const char* what;
    std::string old;
    RegChange change;
    RegEditResult result;
    std::string edited;
  } cases[] = {
      {"a value is rewritten in place", h + k + "\"V\"=dword:1\n\"W\"=dword:1\n", setV, RegEditResult::Changed,
       h + k + newV + "\"W\"=dword:1\n"},
      {"with its continuation lines", h + k + "\"V\"=hex:01,\\\n  02\n\"W\"=dword:1\n", setV, RegEditResult::Changed,
       h + k + newV + "\"W\"=dword:1\n"},
      {"the statement in effect is the last, spelled as it is there",
       h + k + "\"V\"=dword:1\n[HKEY_CURRENT_USER\\L]\n[hkey_current_user\\k]\n\"v\"=dword:3\n", setV,
       RegEditResult::Changed,
       h + k + "\"V\"=dword:1\n[HKEY_CURRENT_USER\\L]\n[hkey_current_user\\k]\n\"v\"=dword:00000002\n"},
      {"a new value follows the last statement of the key's last section",
       h + k + "\"A\"=dword:1\n\n" + k + "\"B\"=dword:1\n; about L\n\n[HKEY_CURRENT_USER\\L]\n", setV,
       RegEditResult::Changed,
       h + k + "\"A\"=dword:1\n\n" + k + "\"B\"=dword:1\n" + newV + "; about L\n\n[HKEY_CURRENT_USER\\L]\n"},
      {"after a deletion of the key, a new section at the end", h + k + "\"V\"=dword:1\n[-HKEY_CURRENT_USER\\K]\n",
       setV, RegEditResult::Changed, h + k + "\"V\"=dword:1\n[-HKEY_CURRENT_USER\\K]\n\n" + k + newV + "\n"},
      {"after a deletion of an ancestor too",
       h + "[HKEY_CURRENT_USER\\A\\K]\n\"V\"=dword:1\n[-HKEY_CURRENT_USER\\A]\n\n",
       Set("HKEY_CURRENT_USER\\A\\K", "V", REG_DWORD, Dword(2)), RegEditResult::Changed,
       h + "[HKEY_CURRENT_USER\\A\\K]\n\"V\"=dword:1\n[-HKEY_CURRENT_USER\\A]\n\n[HKEY_CURRENT_USER\\A\\K]\n" + newV +
           "\n"},
      {"a deleted subkey leaves the key's values", h + k + "\"V\"=dword:1\n[-HKEY_CURRENT_USER\\K\\Sub]\n", setV,
       RegEditResult::Changed, h + k + newV + "[-HKEY_CURRENT_USER\\K\\Sub]\n"},
      {"a key made again after its deletion takes the value",
       h + k + "\"A\"=dword:1\n[-HKEY_CURRENT_USER\\K]\n" + k + "\"B\"=dword:1\n", Set(key, "A", REG_DWORD, Dword(2)),
       RegEditResult::Changed,
       h + k + "\"A\"=dword:1\n[-HKEY_CURRENT_USER\\K]\n" + k + "\"B\"=dword:1\n\"A\"=dword:00000002\n"},
      {"a value deleted by its line is new again", h + k + "\"V\"=dword:1\n\"V\"=-\n", setV, RegEditResult::Changed,
       h + k + "\"V\"=dword:1\n\"V\"=-\n" + newV},
      {"deleting takes every statement still in effect, and only those",
       h + k + "\"V\"=dword:1\n[-HKEY_CURRENT_USER\\K]\n" + k + "\"V\"=dword:2\n[HKEY_CURRENT_USER\\L]\n" + k +
           "\"v\"=hex:03,\\\n  04\n\"W\"=dword:4\n",
       Delete(key, "V"), RegEditResult::Changed,
       h + k + "\"V\"=dword:1\n[-HKEY_CURRENT_USER\\K]\n" + k + "[HKEY_CURRENT_USER\\L]\n" + k + "\"W\"=dword:4\n"},
      {"no line break at the end", h + k + "\"A\"=dword:1", setV, RegEditResult::Changed,
       h + k + "\"A\"=dword:1\n" + newV},
      {"a carriage return alone at the end", h + k + "\"A\"=dword:1\r", setV, RegEditResult::Changed,
       h + k + "\"A\"=dword:1\r\n" + newV},
      {"a statement cut short at the end stays unreadable", h + k + "\"A\"=hex:01,\\", setV, RegEditResult::Changed,
       h + k + "\"A\"=hex:01,\\\n; (the line above ends in a backslash)\n" + newV},
      {"a key line cut short at the end", h + "[HKEY_CURRENT_USER\\K\\\n", setV, RegEditResult::Changed,
       h + "[HKEY_CURRENT_USER\\K\\\n; (the line above ends in a backslash)\n\n" + k + newV + "\n"},
      {"a new key after a blank line", h + "[HKEY_CURRENT_USER\\L]\n\"A\"=dword:1\n", setV, RegEditResult::Changed,
       h + "[HKEY_CURRENT_USER\\L]\n\"A\"=dword:1\n\n" + k + newV + "\n"},
      {"a blank line that is there is used", h + "[HKEY_CURRENT_USER\\L]\n\n", Create(key), RegEditResult::Changed,
       h + "[HKEY_CURRENT_USER\\L]\n\n" + k + "\n"},
      {"an empty file gets the header", "", setV, RegEditResult::Changed,
       "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n\"V\"=dword:00000002\r\n\r\n"},
      {"so does one of comments only, after them", "; nothing yet\n", setV, RegEditResult::Changed,
       "; nothing yet\n" + h + k + newV + "\n"},
      {"a file without a header gets none", k + "\"A\"=dword:1\n", setV, RegEditResult::Changed,
       k + "\"A\"=dword:1\n" + newV},
      {"a name given in Windows-1252 finds its statement", h + k + "\"Caf\u00e9\"=\"1\"\n",
       Set(key, "CAF\xe9", REG_SZ, Sz("\x80")), RegEditResult::Changed, h + k + "\"Caf\u00e9\"=\"\u20ac\"\n"},
      {"a new key named in Windows-1252", h, Set("HKEY_CURRENT_USER\\Caf\xe9", "\x80", REG_DWORD, Dword(2)),
       RegEditResult::Changed, h + "[HKEY_CURRENT_USER\\Caf\u00e9]\n\"\u20ac\"=dword:00000002\n\n"},
      {"a key that exists", h + k, Create(key), RegEditResult::KeyExists, ""},
      {"a key that exists through its subkey", h + "[HKEY_CURRENT_USER\\K\\Sub]\n", Create(key),
       RegEditResult::KeyExists, ""},
      {"a value that is not there", h + k + "\"V\"=-\n", Delete(key, "V"), RegEditResult::ValueNotFound, ""},
      {"a key name with a line break", h, Create("HKEY_CURRENT_USER\\a\nb"), RegEditResult::CannotWrite, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool wide : {false, true}) {
      SCOPED_TRACE(wide ? "UTF-16" : "8-bit");
      std::string old = wide ? Wide(c.old) + "\x01" : c.old;
      // A text that no case expects, so an edit that answers Changed without giving its text fails
      // the comparison.
      std::string edited = "untouched";
      EXPECT_EQ(RegEditText(old, c.change, edited), c.result);
      // For the other results only the answer counts; the output text is not looked at.
      if (c.result != RegEditResult::Changed) continue;
      EXPECT_EQ(edited, wide ? Wide(c.edited) + "\x01" : c.edited);
      ExpectTreeWithChange(old, c.change, edited);
    }
  }
}

// Every registry fixture and kept fuzz finding, with every value of its keys
// set again and deleted, a value added to each key, and keys made: the result
// parses to the old tree with that change.
TEST(RegEditText, EveryFileAndChangeGivesTheOldTreeWithTheChange) {
  std::vector<FuzzInput> inputs = FuzzSeeds("reg_file");
  for (const FuzzInput& kept : FuzzKeptInputs("reg_file")) inputs.push_back(kept);
  // The empty file is added by hand, as the case where the edit has to write the header itself.
  inputs.push_back({"empty", ""});
  // Guards against passing with nothing tested: the empty input counts as one, so at least three
  // must have come from the seed and kept files.
  ASSERT_GT(inputs.size(), 3u);
  for (const FuzzInput& input : inputs) {
    SCOPED_TRACE(input.name);
    // These are tried on each input whatever it holds: a value in a key that may be missing, the
    // unnamed default value of the root key, a key two levels down, and a deletion that may find
    // nothing.
    std::vector<RegChange> changes = {
        Set(desktop, "ScreenSave_Data", REG_SZ, Sz(hash)),
        Set("HKEY_CURRENT_USER", "", REG_BINARY, "\x01\x02"),
        Create("HKEY_CURRENT_USER\\Software\\New Key"),
        Delete(desktop, "ScreenSave_Data"),
    };
    int keys = 0;
    for (const auto& [index, key] : Parse(input.bytes).tree) {
      // At most the first 20 keys of an input add changes. Each change that is made costs several
      // parses of the whole text, so a large input would otherwise take very long.
      if (++keys > 20) break;
      // The lowered index serves as the key path here, so the edit has to find a section that the
      // file spells in another case.
      changes.push_back(Set(index, "Added", REG_EXPAND_SZ, Sz("%HOME%")));
      changes.push_back(Create(index + "\\Sub"));
      for (const auto& [lowered, value] : key.values) {
        // The upper-case name must find the existing statement and leave its spelling alone. The
        // length 5 is given because the data holds NULs: a, 0, b, 0, 0. Without it the string
        // would end after the a.
        changes.push_back(Set(index, AsciiUppered(value.name), REG_MULTI_SZ, std::string("a\0b\0\0", 5)));
        changes.push_back(Delete(index, value.name));
      }
    }
    for (const RegChange& change : changes) {
      SCOPED_TRACE(change.keyPath + " / " + change.name + " / " + std::to_string(change.kind));
      std::string edited;
      Parsed before = Parse(input.bytes);
      const RegKey* key = RegFindKey(before.tree, RegKeyIndex(change.keyPath));
      // The expected answer is worked out from the parsed tree. Setting a value gives Changed on
      // each input, while making a key and deleting a value depend on what the old text holds.
      RegEditResult expected = RegEditResult::Changed;
      if (change.kind == RegChange::CreateKey && key != nullptr) expected = RegEditResult::KeyExists;
      if (change.kind == RegChange::DeleteValue && (key == nullptr || RegFindValue(*key, change.name) == nullptr))
        expected = RegEditResult::ValueNotFound;
      // An ASSERT, since comparing texts after a wrong answer would only add noise; it ends the
      // test at the first input and change that fail, which the two traces name.
      ASSERT_EQ(RegEditText(input.bytes, change, edited), expected);
      if (expected == RegEditResult::Changed) ExpectTreeWithChange(input.bytes, change, edited);
    }
  }
}

TEST(RegEditText, ValuesAsRegeditWritesThem) {
  // A REG_SZ goes between quotes only when it ends in its NUL and holds no line break; otherwise
  // it becomes hex(1). A dword needs exactly four bytes: two give hex(4):01,02. In a version 5
  // file the hex of string types is UTF-16LE, so "%A%" is 25,00,41,00,25,00,00,00; under REGEDIT4
  // it stays one byte a character, 25,41,25,00. Binary bytes are the same in both.
  struct Case {
    const char* name;
    DWORD type;
    std::string data;
    // Picks the header of the file below as well as the form of the text. The two must agree, or
    // the reader would take the hex of a string in the wrong width.
    bool regedit4;
    std::string text;
  } cases[] = {
      {"Mouse Threshold", REG_DWORD, Dword(0x1e), false, "\"Mouse Threshold\"=dword:0000001e"},
      {"ScreenSave_Data", REG_SZ, Sz(hash), false, std::string("\"ScreenSave_Data\"=\"") + hash + "\""},
      {"Path", REG_SZ, Sz("C:\\a \"b\""), false, "\"Path\"=\"C:\\\\a \\\"b\\\"\""},
      {"a\"b\\c", REG_SZ, Sz(""), false, "\"a\\\"b\\\\c\"=\"\""},
      {"", REG_SZ, Sz("the default"), false, "@=\"the default\""},
      {"No NUL", REG_SZ, "ab", false, "\"No NUL\"=hex(1):61,00,62,00"},
      {"Two lines", REG_SZ, Sz("a\nb"), false, "\"Two lines\"=hex(1):61,00,0a,00,62,00,00,00"},
      {"Two lines", REG_SZ, Sz("a\nb"), true, "\"Two lines\"=hex(1):61,0a,62,00"},
      {"Bytes", REG_BINARY, std::string("\x00\xff", 2), false, "\"Bytes\"=hex:00,ff"},
      {"None", REG_BINARY, "", false, "\"None\"=hex:"},
      {"Expand", REG_EXPAND_SZ, Sz("%A%"), false, "\"Expand\"=hex(2):25,00,41,00,25,00,00,00"},
      {"Expand", REG_EXPAND_SZ, Sz("%A%"), true, "\"Expand\"=hex(2):25,41,25,00"},
      {"Multi", REG_MULTI_SZ, std::string("a\0b\0\0", 5), false, "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00"},
      {"Quad", 11, "\x01\x02\x03\x04\x05\x06\x07\x08", false, "\"Quad\"=hex(b):01,02,03,04,05,06,07,08"},
      {"Short word", REG_DWORD, "\x01\x02", false, "\"Short word\"=hex(4):01,02"},
      {"Typeless", REG_NONE, "\x07", false, "\"Typeless\"=hex(0):07"},
      {"a\nb", REG_DWORD, Dword(1), false, "\"a\\nb\"=dword:00000001"},
      // Names and strings come in Windows-1252 and go out as Unicode.
      {"Caf\xe9", REG_SZ, Sz("\x80 \xe9"), false, "\"Caf\u00e9\"=\"\u20ac \u00e9\""},
      {"\x81", REG_SZ, Sz("\x9f"), true, "\"\u0081\"=\"\u0178\""},
      {"Two lines", REG_SZ, Sz("\xe9\n\x80"), false, "\"Two lines\"=hex(1):e9,00,0a,00,ac,20,00,00"},
      {"Two lines", REG_SZ, Sz("\xe9\n\x80"), true, "\"Two lines\"=hex(1):e9,0a,80,00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = RegValueText(c.name, c.type, c.data, c.regedit4, "\r\n");
    EXPECT_EQ(text, c.text);
    // What is written reads back as it was.
    Parsed parsed = Parse(std::string(c.regedit4 ? "REGEDIT4" : "Windows Registry Editor Version 5.00") +
                          "\r\n[HKEY_CURRENT_USER\\K]\r\n" + text + "\r\n");
    // A warning here would mean that the writer makes lines its own reader does not accept.
    EXPECT_TRUE(parsed.reasons.empty());
    // The section was written just above, so the key is there and the pointer can be followed
    // without a test.
    const RegValue* value = RegFindValue(*RegFindKey(parsed.tree, "hkey_current_user\\k"), c.name);
    ASSERT_NE(value, nullptr);
    // The tree holds names and strings in Windows-1252, so the é that went out as Unicode must
    // come back as the single byte e9. The data must come back exactly too: "ab" without a NUL
    // must not gain one.
    EXPECT_EQ(value->name, c.name);
    EXPECT_EQ(value->type, c.type);
    EXPECT_EQ(value->data, c.data);
  }
}

TEST(RegEditText, LongHexListsGoOnInLinesOfEightyColumns) {
  std::string bytes;
  // 100 bytes make a list of 299 characters, which after the 11 of "Blob"=hex: cannot fit in three
  // lines of 80. That is why more than three lines are required below.
  for (int i = 0; i < 100; ++i) bytes += static_cast<char>(i);
  std::string text = RegValueText("Blob", REG_BINARY, bytes, false, "\r\n");
  std::vector<std::string> lines;
  for (std::size_t start = 0;;) {
    std::size_t end = text.find("\r\n", start);
    // On the last line end is npos, and the length then reaches past the end of the text, which
    // substr cuts down to what is left.
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    // Steps over both characters of the line break.
    start = end + 2;
  }
  ASSERT_GT(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("\"Blob\"=hex:00,01,", 0), 0u) << lines[0];
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    EXPECT_LE(lines[i].size(), 80u);
    if (i > 0) {
      EXPECT_EQ(lines[i].substr(0, 2), "  ");
    }
    if (i + 1 < lines.size()) {
      // The comma and the backslash at the end are what make the reader join the next line to this
      // one. The last line must not have them, or the line after the value would be taken into its
      // list.
      EXPECT_EQ(lines[i].substr(lines[i].size() - 2), ",\\");
    }
  }
  Parsed parsed = Parse("Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\K]\r\n" + text + "\r\n");
  // The value is looked up as "blob" though it was written as "Blob": the lookup ignores case.
  EXPECT_EQ(RegFindValue(*RegFindKey(parsed.tree, "hkey_current_user\\k"), "blob")->data, bytes);
}

// The layer's calls over real files.
class RegistryWriteTest : public testing::Test {
 protected:
  void SetUp() override {
    // Many tests compare stderr exactly, and trace lines would mix with the messages they expect.
    LayerTestSetTrace(false);
    // Lets a child that has given up root still reach the files in the folder.
    chmod(folder.path().c_str(), 0755);
  }
  // The environment belongs to the whole process, so a variable left set would send the next
  // test's writes to this test's path.
  void TearDown() override {
    unsetenv("DRALIN_REGISTRY");
    unsetenv("XDG_CONFIG_HOME");
  }
  std::string Use(const std::string& name, const std::string& bytes) {
    std::string path = folder.Write(name, bytes);
    setenv("DRALIN_REGISTRY", path.c_str(), 1);
    return path;
  }
  // A set, because a directory lists its entries in no fixed order. Symbolic links and folders are
  // listed by name like files.
  std::set<std::string> Files(const std::string& where) const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(where)) names.insert(entry.path().filename());
    return names;
  }
  // Changes when the file is replaced or written, even with the same bytes: a new file has another
  // inode, and a write moves the change time. lstat looks at a link itself and not at its target.
  // A chmod also moves the change time, so a test must set the modes before it takes the first
  // identity.
  static std::string Identity(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return "gone";
    return std::to_string(info.st_ino) + " " + std::to_string(info.st_mode) + " " + std::to_string(info.st_size) + " " +
           std::to_string(info.st_mtim.tv_nsec) + " " + std::to_string(info.st_ctim.tv_nsec);
  }

  // Runs the calls in a child, as uid 65534 when run as root (root writes any
  // file), killed after 10 s; gives its exit code, 200 for a signal, and its
  // stderr, through a pipe, which no file size limit cuts short.
  struct Child {
    // Stays -1 when the pipe cannot be made, so that the calls never having run does not look like
    // their success.
    int code = -1;
    std::string err;
  };
  // The calls answer by their return value, which becomes the exit code: a failed EXPECT inside
  // them would be recorded in the child's memory and lost. Tests number their steps, so the code
  // says which call went wrong.
  Child RunAsUser(const std::function<int()>& calls) {
    Child result;
    int err[2];
    if (pipe(err) != 0) return result;
    pid_t child = fork();
    if (child == 0) {
      close(err[0]);
      if (dup2(err[1], 2) < 0) _exit(101);
      // The group goes first, because after setuid the process no longer has the right to change
      // it.
      if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
      // The default action of the alarm's signal ends the process, which the parent reports as
      // 200. A call that blocks thus fails its test and does not hang the run.
      alarm(10);
      // _exit skips the destructors and exit handlers inherited from the parent, which could
      // otherwise clean up things the parent still uses.
      _exit(calls());
    }
    // The parent's copy of the write end must be closed before the loop, or read would never see
    // the end of the pipe.
    close(err[1]);
    char buffer[4096];
    // Reads to the end before waiting: a child whose output filled the pipe would block in its
    // write, and a parent already in waitpid would wait for it without end.
    for (ssize_t got; (got = read(err[0], buffer, sizeof buffer)) > 0;) result.err.append(buffer, got);
    close(err[0]);
    int status = 0;
    if (waitpid(child, &status, 0) != child) return result;
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 200;
    return result;
  }

  TempFolder folder;
};

// The fixture in UTF-8 with LF line breaks; each case gives it its encoding,
// line breaks and header.
const std::string fixture =
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "; exported, then edited by hand\n"
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Screen Savers]\n"
    "\"Password Delay\"=dword:0000001e\n"
    "\"Mouse Threshold\"=dword:00000064\n"
    "\n"
    "[HKEY_CURRENT_USER\\Control Panel\\desktop]\n"
    "\"Wallpaper\"=\"C:\\\\Windows\\\\caf\xc3\xa9.bmp\"\n"
    "\"ScreenSaveActive\"=\"1\"\n"
    "; in seconds\n"
    "\"ScreenSaveTimeOut\"=\"600\"\n"
    "\n"
    "[HKEY_CURRENT_USER\\Software\\Other]\n"
    "\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,\\\n"
    "  18,19\n"
    "\n";

// One form of the fixture on disk. The header also decides how the hex of strings is read, and
// wide says whether the text goes through Wide.
struct Encoding {
  const char* what;
  bool wide;
  const char* eol;
  const char* header;
};
const Encoding encodings[] = {
    {"8-bit, CRLF", false, "\r\n", "Windows Registry Editor Version 5.00"},
    {"UTF-16LE, CRLF", true, "\r\n", "Windows Registry Editor Version 5.00"},
    {"REGEDIT4, LF", false, "\n", "REGEDIT4"},
};

std::string Encode(const Encoding& e, std::string text) {
  // Must come before the line breaks are changed, as the first line is found by its plain line
  // feed.
  text.replace(0, text.find('\n'), e.header);
  // The search goes on after the whole new line break. With "\r\n" at position 36 the line feed
  // now stands at 37, so going on from 37 would find it again and never end; 38 is past it.
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + std::strlen(e.eol)))
    text.replace(at, 1, e.eol);
  return e.wide ? Wide(text) : text;
}

std::string Replaced(std::string text, const std::string& line, const std::string& by) {
  std::size_t at = text.find(line);
  EXPECT_NE(at, std::string::npos) << line;
  // A line that is not found leaves the text as it is, so the test fails with a message and goes
  // on, where replace at npos would throw.
  return at == std::string::npos ? text : text.replace(at, line.size(), by);
}

// The password components' calls, one after the other: after each the file is
// the old one with that value's lines changed, parses to the old tree with
// the change, and the reader sees it.
TEST_F(RegistryWriteTest, PasswordValuesChangeOnlyTheirLines) {
  const std::string timeout = "\"ScreenSaveTimeOut\"=\"600\"\n";
  const std::string other = "old$hash";
  // Given in Windows-1252, as the calls take strings: e9 is é and 80 is €. The expected text of
  // its step holds the same name in UTF-8, and Encode turns that into the file's encoding.
  const std::string wallpaper = "C:\\Windows\\caf\xe9 \x80.bmp";
  const std::string dataLine = std::string("\"ScreenSave_Data\"=\"") + hash + "\"\n";
  // Each step says the same thing three ways: the API call, the change to the tree and the change
  // to the text. The steps depend on their order, since text works on what the last step left: the
  // flag goes after the hash line, and the third step replaces that line.
  struct Step {
    const char* what;
    std::function<LSTATUS(HKEY)> call;
    RegChange change;
    std::function<std::string(const std::string&)> text;  // the expected text from the last one
  } steps[] = {
      {"the hash set",
       [&](HKEY key) {
         return RegSetValueExA(key, "ScreenSave_Data", 0, REG_SZ, reinterpret_cast<const BYTE*>(hash),
                               std::strlen(hash) + 1);
       },
       Set(desktop, "ScreenSave_Data", REG_SZ, Sz(hash)),
       [&](const std::string& t) { return Replaced(t, timeout, timeout + dataLine); }},
      {"the flag set",
       [](HKEY key) {
         DWORD on = 1;
         return RegSetValueExA(key, "ScreenSaveUsePassword", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), 4);
       },
       Set(desktop, "ScreenSaveUsePassword", REG_DWORD, Dword(1)),
       [&](const std::string& t) {
         return Replaced(t, dataLine, dataLine + "\"ScreenSaveUsePassword\"=dword:00000001\n");
       }},
      {"the hash changed, by another spelling of its name",
       [&](HKEY key) {
         return RegSetValueExA(key, "screensave_data", 0, REG_SZ, reinterpret_cast<const BYTE*>(other.c_str()),
                               other.size() + 1);
       },
       Set(desktop, "screensave_data", REG_SZ, Sz(other)),
       [&](const std::string& t) { return Replaced(t, dataLine, "\"ScreenSave_Data\"=\"" + other + "\"\n"); }},
      {"a string in Windows-1252, written in the file's encoding",
       [&](HKEY key) {
         return RegSetValueExA(key, "wallpaper", 0, REG_SZ, reinterpret_cast<const BYTE*>(wallpaper.c_str()),
                               wallpaper.size() + 1);
       },
       Set(desktop, "wallpaper", REG_SZ, Sz(wallpaper)),
       [](const std::string& t) {
         return Replaced(t, "\"Wallpaper\"=\"C:\\\\Windows\\\\caf\xc3\xa9.bmp\"",
                         "\"Wallpaper\"=\"C:\\\\Windows\\\\caf\u00e9 \u20ac.bmp\"");
       }},
      {"the hash deleted", [](HKEY key) { return RegDeleteValueA(key, "SCREENSAVE_DATA"); },
       Delete(desktop, "ScreenSave_Data"),
       [&](const std::string& t) { return Replaced(t, "\"ScreenSave_Data\"=\"" + other + "\"\n", ""); }},
  };
  for (const Encoding& e : encodings) {
    SCOPED_TRACE(e.what);
    std::string text = fixture;
    std::string path = Use(std::string("user-") + (e.wide ? "w" : e.header) + ".reg", Encode(e, text));
    // Starts readable by others, so that 0600 at the end shows that the writes closed the file.
    chmod(path.c_str(), 0644);
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\desktop", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    EXPECT_EQ(ReadFileBytes(path), Encode(e, text)) << "opening an existing key writes nothing";
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      // The old bytes are read from the file again for each step, so the tree comparison covers
      // this call alone.
      std::string old = ReadFileBytes(path);
      std::string err = CaptureStderrOf([&] { EXPECT_EQ(step.call(key), ERROR_SUCCESS); }, false);
      EXPECT_EQ(err, "");
      text = step.text(text);
      std::string now = ReadFileBytes(path);
      EXPECT_EQ(now, Encode(e, text));
      ExpectTreeWithChange(old, step.change, now);
      EXPECT_TRUE(Parse(now).reasons.empty());

      // The reader has the new content.
      BYTE data[256];
      DWORD size = sizeof data, type = 0;
      // The same handle is used for reading and writing, which shows that the reader does not go
      // on answering from what it had before the write. The name is as the step spells it, which
      // may differ from the file.
      LSTATUS status = RegQueryValueExA(key, step.change.name.c_str(), nullptr, &type, data, &size);
      if (step.change.kind == RegChange::DeleteValue) {
        EXPECT_EQ(status, ERROR_FILE_NOT_FOUND);
      } else {
        EXPECT_EQ(status, ERROR_SUCCESS);
        // The size includes the NUL, as step.change.data does, and the bytes are Windows-1252
        // again whatever the file's encoding.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), step.change.data);
      }
    }
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permission, set-id and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0600u) << "a file that held a hash is readable by others";
  }
  std::set<std::string> left = Files(folder.path());
  // A writer's temporary file has ".new" in its name, so such a name left here would be a write
  // that did not clean up.
  for (const std::string& name : left) EXPECT_EQ(name.find(".new"), std::string::npos) << name;
}

TEST_F(RegistryWriteTest, NewFileIsTheUsersAloneInNewFolders) {
  setenv("XDG_CONFIG_HOME", (folder.path() + "/config").c_str(), 1);
  std::string dralin = folder.path() + "/config/dralin";
  HKEY key = nullptr;
  DWORD disposition = 0;
  // The path has a doubled backslash and one at its end. Both must be dropped, as the file below
  // is expected to hold the plain section name.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\\\desktop\\", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  DWORD on = 1;
  ASSERT_EQ(RegSetValueExA(key, "ScreenSaveUsePassword", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), 4),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(ReadFileBytes(dralin + "/user.reg"),
            "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Control Panel\\desktop]\r\n"
            "\"ScreenSaveUsePassword\"=dword:00000001\r\n\r\n");
  // The exact modes count: neither the two folders made on the way nor the two files may be open
  // to anyone but the user.
  for (const auto& [path, mode] : {std::pair<std::string, unsigned>{folder.path() + "/config", 0700},
                                   {dralin, 0700},
                                   {dralin + "/user.reg", 0600},
                                   {dralin + "/user.reg.lock", 0600}}) {
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
    EXPECT_EQ(info.st_mode & 07777, mode) << path;
  }
  EXPECT_EQ(Files(dralin), (std::set<std::string>{"user.reg", "user.reg.lock"}));

  // Made again, it is opened.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "control panel\\DESKTOP", 0, nullptr, 0, KEY_READ, nullptr, &key,
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  RegCloseKey(key);
}

// Each refused write says one line, and leaves the file and its folder as they
// were, with no temporary file.
TEST_F(RegistryWriteTest, UnwritableFileOrFolderLeavesEverythingAsItWas) {
  const std::string text = fixture;
  // fileMode and folderMode fail for different reasons. Replacing a file by a rename needs only
  // the folder's write right, yet a read-only file must be refused too. With lockThere the write
  // gets past making the lock file and fails at a later step.
  struct Case {
    const char* what;
    mode_t fileMode, folderMode;
    bool lockThere;
    rlim_t sizeLimit;  // RLIM_INFINITY or the largest file the child may write
    const char* reason;
    LSTATUS status;  // the same cause, as the writes answer
  } cases[] = {
      {"a read-only file", 0444, 0755, false, RLIM_INFINITY, "Permission denied", ERROR_ACCESS_DENIED},
      {"a read-only folder", 0644, 0555, false, RLIM_INFINITY, "Permission denied", ERROR_ACCESS_DENIED},
      {"a read-only folder with the lock file there", 0644, 0555, true, RLIM_INFINITY, "Permission denied",
       ERROR_ACCESS_DENIED},
      {"a write that fails half-way", 0644, 0755, true, 64, "File too large", ERROR_FILE_TOO_LARGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The index of the case, from its address in the array, gives each its own folder.
    std::string where = folder.path() + "/case" + std::to_string(&c - cases);
    ASSERT_EQ(mkdir(where.c_str(), 0755), 0);
    std::string path = where + "/user.reg";
    folder.Write(path.substr(folder.path().size() + 1), text);
    if (c.lockThere) folder.Write(path.substr(folder.path().size() + 1) + ".lock", "");
    // The child may run as uid 65534 and must own what it writes, so that only the modes refuse
    // it. Without root chown fails, but then the child stays the same user, so the result is
    // ignored.
    for (const std::string& made : {where, path, path + ".lock"}) (void)!chown(made.c_str(), 65534, 65534);
    chmod(path.c_str(), c.fileMode);
    // Comes after the files are made, as a folder of mode 0555 would stop a test that does not run
    // as root from making them.
    chmod(where.c_str(), c.folderMode);
    setenv("DRALIN_REGISTRY", path.c_str(), 1);
    std::string before = Identity(path);
    std::set<std::string> files = Files(where);

    Child child = RunAsUser([&] {
      // A write past the limit would end the process by this signal; ignored, the write fails with
      // an error that the layer can report.
      signal(SIGXFSZ, SIG_IGN);
      rlimit size{c.sizeLimit, c.sizeLimit};
      setrlimit(RLIMIT_FSIZE, &size);
      BYTE big[1000] = {};
      HKEY key = nullptr;
      // The value's 1000 bytes take the new text far beyond the 64-byte limit. The fixture alone
      // is larger than that, so making a key below fails in the same way.
      if (RegSetValueExA(HKEY_CURRENT_USER, "Big", 0, REG_BINARY, big, sizeof big) != c.status) return 1;
      if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\New", 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr) !=
              c.status ||
          key != nullptr)
        return 2;
      // Nothing is to be written when the value is missing, so the answer is that it was not found
      // and not the cause that stops the writes.
      if (RegDeleteValueA(HKEY_CURRENT_USER, "Big") != ERROR_FILE_NOT_FOUND) return 3;
      // Reading must go on working after the refused writes.
      if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\desktop", 0, KEY_READ, &key) != ERROR_SUCCESS) return 4;
      return 0;
    });
    EXPECT_EQ(child.code, 0);
    std::string line = "dralin: cannot write the settings file " + path + ": " + c.reason + "\n";
    // Two lines for four calls: the set and the create each report their failure, while the delete
    // and the open try no write and say nothing.
    EXPECT_EQ(child.err, line + line);
    // Gives the user the write right back, so that the folder can be emptied when the test ends.
    chmod(where.c_str(), 0755);
    EXPECT_EQ(Identity(path), before);
    EXPECT_EQ(ReadFileBytes(path), text);
    std::set<std::string> after = Files(where);
    after.erase("user.reg.lock");  // made by the first write that got that far, and kept
    files.erase("user.reg.lock");
    EXPECT_EQ(after, files);
  }
}

// What is at the path and is no regular file is never replaced; nor is a
// settings file the reader would not read.
TEST_F(RegistryWriteTest, NotASettingsFileIsNeverReplaced) {
  const std::string settings = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software]\r\n;";
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    const char* reason;
    LSTATUS status;
  } cases[] = {
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }, "it is not a regular file",
       ERROR_BAD_FILE_TYPE},
      {"a directory", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0); },
       "it is not a regular file", ERROR_BAD_FILE_TYPE},
      {"a symlink to /dev/null", [](const std::string& path) { ASSERT_EQ(symlink("/dev/null", path.c_str()), 0); },
       "it is not a regular file", ERROR_BAD_FILE_TYPE},
      {"a file over 64 MiB",
       [&](const std::string& path) {
         folder.Write(path.substr(path.rfind('/') + 1), settings);
         // Truncate makes the file one byte too large by adding zero bytes. They follow the ";"
         // that ends the text, so they lie in a comment line and only the size is left to refuse
         // the file for.
         ASSERT_EQ(truncate(path.c_str(), 64 * 1024 * 1024 + 1), 0);
       },
       "it is larger than 64 MiB", ERROR_FILE_TOO_LARGE},
  };
  // The child may make its lock file there.
  (void)!chown(folder.path().c_str(), 65534, 65534);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = folder.path() + "/case" + std::to_string(&c - cases) + ".reg";
    c.make(path);
    // An ASSERT inside make leaves only that lambda, so the test has to look for the failure
    // itself before it goes on with a path that was not made.
    if (HasFatalFailure()) return;
    setenv("DRALIN_REGISTRY", path.c_str(), 1);
    std::string before = Identity(path);
    std::set<std::string> files = Files(folder.path());
    Child child = RunAsUser([&] {
      DWORD on = 1;
      return RegSetValueExA(HKEY_CURRENT_USER, "V", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), 4) == c.status
                 ? 0
                 : 1;
    });
    EXPECT_EQ(child.code, 0) << "200: the write waited on the FIFO";
    EXPECT_EQ(child.err, "dralin: cannot write the settings file " + path + ": " + c.reason + "\n");
    EXPECT_EQ(Identity(path), before);
    std::set<std::string> after = Files(folder.path());
    // The lock file is allowed but not required, so a write may refuse the path before or after it
    // takes the lock.
    after.erase("case" + std::to_string(&c - cases) + ".reg.lock");
    EXPECT_EQ(after, files);
  }
}

TEST_F(RegistryWriteTest, ASymbolicLinkStaysALinkToTheNewFile) {
  std::string target = folder.Write("target.reg", fixture);
  std::string path = folder.path() + "/user.reg";
  ASSERT_EQ(symlink("target.reg", path.c_str()), 0);
  setenv("DRALIN_REGISTRY", path.c_str(), 1);
  DWORD on = 1;
  EXPECT_EQ(RegSetValueExA(HKEY_CURRENT_USER, "V", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), 4), ERROR_SUCCESS);
  struct stat info {};
  ASSERT_EQ(lstat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  // The fixture has no section for the root key, so a new one goes at the end. It already ends in
  // a blank line, which is used, and the old text is kept byte for byte before it.
  EXPECT_EQ(ReadFileBytes(target), fixture + "[HKEY_CURRENT_USER]\n\"V\"=dword:00000001\n\n");
  // The lock is named after the target and not after the link, so a writer using the link and one
  // using the target's own path wait for the same lock.
  EXPECT_EQ(Files(folder.path()), (std::set<std::string>{"target.reg", "target.reg.lock", "user.reg"}));
}

// Two processes, each changing its own value and adding new ones at the same
// time: with the lock, neither loses the other's writes.
TEST_F(RegistryWriteTest, TwoWritersLoseNothing) {
  std::string path = Use("user.reg", fixture);
  const int writes = 50;
  // The pipe holds both children back: no byte is ever written to it, and read returns 0 once each
  // copy of its write end is closed.
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    if (children[c] == 0) {
      // Each child closes its own copy of the write end; with it open, its read would wait for
      // itself.
      close(start[1]);
      char go;
      if (read(start[0], &go, 1) != 0) _exit(100);  // both start when the pipe closes
      alarm(60);
      HKEY key = nullptr;
      std::string child = "Child " + std::to_string(c);
      if (RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\desktop", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                          nullptr) != ERROR_SUCCESS)
        _exit(101);
      // Even numbers rewrite the child's one value, odd ones add a value of their own. With 50
      // writes that is 25 of each, and "Child 0" ends as 48.
      for (DWORD i = 0; i < writes; ++i) {
        std::string data = child + " wrote " + std::to_string(i);
        LSTATUS status = i % 2 == 0
                             ? RegSetValueExA(key, child.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), 4)
                             : RegSetValueExA(key, (child + " " + std::to_string(i)).c_str(), 0, REG_SZ,
                                              reinterpret_cast<const BYTE*>(data.c_str()), data.size() + 1);
        if (status != ERROR_SUCCESS) _exit(102);
      }
      _exit(0);
    }
  }
  close(start[0]);
  // Closing the last write end lets both children go at once.
  close(start[1]);
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

  Parsed parsed = Parse(ReadFileBytes(path));
  EXPECT_TRUE(parsed.reasons.empty());
  Parsed expected = Parse(fixture);
  // The children's real order is not known, but their value names differ, so applying one child's
  // writes after the other's gives the same tree as any mixture of them.
  for (int c = 0; c < 2; ++c) {
    std::string child = "Child " + std::to_string(c);
    for (int i = 0; i < writes; ++i) {
      if (i % 2 == 0)
        Apply(expected.tree, Set(desktop, child, REG_DWORD, Dword(static_cast<DWORD>(i))));
      else
        Apply(expected.tree,
              Set(desktop, child + " " + std::to_string(i), REG_SZ, Sz(child + " wrote " + std::to_string(i))));
    }
  }
  EXPECT_EQ(Dump(parsed.tree), Dump(expected.tree));
  EXPECT_EQ(Files(folder.path()), (std::set<std::string>{"user.reg", "user.reg.lock"}));
}

TEST_F(RegistryWriteTest, RightsHandlesAndArguments) {
  const std::string text = fixture;
  std::string path = Use("user.reg", text);
  auto open = [](const char* subKey, REGSAM access) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, subKey, 0, access, &key), ERROR_SUCCESS);
    return key;
  };
  HKEY query = open("Control Panel\\desktop", KEY_QUERY_VALUE);
  HKEY read = open("Software", KEY_READ);
  // The number is kept after the key is closed. No case below opens a key successfully, so it
  // cannot have been given out again when they use it.
  HKEY closed = open("Software", KEY_ALL_ACCESS);
  RegCloseKey(closed);
  HKEY never = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x1234));
  DWORD on = 1;
  const BYTE* data = reinterpret_cast<const BYTE*>(&on);
  HKEY made = nullptr;
  auto create = [&](HKEY parent, const char* subKey, DWORD options = 0) {
    return RegCreateKeyExA(parent, subKey, 0, nullptr, options, KEY_READ, nullptr, &made, nullptr);
  };
  struct Case {
    const char* what;
    std::function<LSTATUS()> call;
    LSTATUS status;
  } cases[] = {
      {"no place for the handle",
       [&] { return RegCreateKeyExA(HKEY_CURRENT_USER, "New", 0, nullptr, 0, KEY_READ, nullptr, nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"set without KEY_SET_VALUE", [&] { return RegSetValueExA(query, "V", 0, REG_DWORD, data, 4); },
       ERROR_ACCESS_DENIED},
      {"delete without KEY_SET_VALUE", [&] { return RegDeleteValueA(query, "Wallpaper"); }, ERROR_ACCESS_DENIED},
      {"a new key without KEY_CREATE_SUB_KEY", [&] { return create(read, "New"); }, ERROR_ACCESS_DENIED},
      {"set on a closed handle", [&] { return RegSetValueExA(closed, "V", 0, REG_DWORD, data, 4); },
       ERROR_INVALID_HANDLE},
      {"delete on a handle never given", [&] { return RegDeleteValueA(never, "V"); }, ERROR_INVALID_HANDLE},
      {"create on a closed handle", [&] { return create(closed, "New"); }, ERROR_INVALID_HANDLE},
      {"a value that is not there", [&] { return RegDeleteValueA(HKEY_CURRENT_USER, "Wallpaper"); },
       ERROR_FILE_NOT_FOUND},
      {"no data for four bytes", [&] { return RegSetValueExA(HKEY_CURRENT_USER, "V", 0, REG_DWORD, nullptr, 4); },
       ERROR_INVALID_PARAMETER},
      {"no subkey", [&] { return create(HKEY_CURRENT_USER, nullptr); }, ERROR_INVALID_PARAMETER},
      {"a volatile key", [&] { return create(HKEY_CURRENT_USER, "New", 1); }, ERROR_INVALID_PARAMETER},
      {"a key name with a line break", [&] { return create(HKEY_CURRENT_USER, "New\nKey"); }, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set to something other than null before each case, so that a null after a refused create
    // must have been written by the call.
    made = reinterpret_cast<HKEY>(1);
    std::string err;
    err = CaptureStderrOf([&] { EXPECT_EQ(c.call(), c.status); }, false);
    // A refused argument, right or handle is told by the status alone; the message on stderr is
    // for a settings file that cannot be written.
    EXPECT_EQ(err, "");
    EXPECT_EQ(ReadFileBytes(path), text);
  }
  EXPECT_EQ(made, nullptr) << "a refused create gives no handle";

  // An existing key opens through a parent that may not make keys.
  DWORD disposition = 0;
  // The fixture has no section for Software\Microsoft itself; the key exists through the longer
  // path of the Screen Savers section. Opening it makes nothing, so the missing right to create
  // keys does not matter.
  ASSERT_EQ(RegCreateKeyExA(read, "Microsoft", 0, nullptr, 0, KEY_READ, nullptr, &made, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  RegCloseKey(made);
  // KEY_WRITE and GENERIC_WRITE hold KEY_SET_VALUE.
  for (REGSAM access : {static_cast<REGSAM>(KEY_WRITE), static_cast<REGSAM>(GENERIC_WRITE)}) {
    HKEY key = open("Software\\Other", access);
    // Replaces a value that spans two lines by one of another type.
    EXPECT_EQ(RegSetValueExA(key, "Blob", 0, REG_DWORD, data, 4), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  RegCloseKey(query);
  RegCloseKey(read);
}

TEST_F(RegistryWriteTest, TraceShowsEachWriteButNeverItsData) {
  Use("user.reg", fixture);
  // Called without its second argument, the capture takes in the trace that SetUp turned off for
  // the other tests.
  std::string err = CaptureStderrOf([] {
    HKEY key = nullptr;
    DWORD disposition = 0;
    RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                    &disposition);
    RegSetValueExA(key, "ScreenSave_Data", 0, REG_SZ, reinterpret_cast<const BYTE*>(hash), std::strlen(hash) + 1);
    RegDeleteValueA(key, "ScreenSave_Data");
    // The second deletion finds nothing, so the trace must show a failure, status 2, as well as
    // the success before it.
    RegDeleteValueA(key, "ScreenSave_Data");
    HKEY sub = reinterpret_cast<HKEY>(1);
    // The parent was opened with KEY_SET_VALUE alone, so this is refused with 5. The handle set to
    // 1 above must show as 0 in the trace.
    RegCreateKeyExA(key, "Sub", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr);
    RegCloseKey(key);
  });
  // The lines show names, types and sizes. The 76 is the length of the hash with its NUL, and the
  // data itself stands as "...".
  EXPECT_EQ(SplitLines(err),
            (std::vector<std::string>{
                "RegCreateKeyExA(0x80000001, \"Control Panel\\Desktop\", 0, NULL, 0, 0x2, 0, ..., ...) = 0 "
                "[0x1, disposition 2]",
                "RegSetValueExA(0x1, \"ScreenSave_Data\", 0, 1, ..., 76) = 0",
                "RegDeleteValueA(0x1, \"ScreenSave_Data\") = 0",
                "RegDeleteValueA(0x1, \"ScreenSave_Data\") = 2",
                "RegCreateKeyExA(0x1, \"Sub\", 0, NULL, 0, 0x20019, 0, ..., NULL) = 5 [0, disposition 0]",
                "RegCloseKey(0x1) = 0",
            }));
  EXPECT_EQ(err.find("argon2id"), std::string::npos);
}

// A transaction's changes reach the file together at the commit, on the file
// as it is then, or never; reads through its key see them before.
TEST_F(RegistryWriteTest, TransactionIsOneEditAtItsCommitOrNone) {
  const std::string subKey = "Control Panel\\desktop";
  DWORD on = 1;
  const BYTE* flag = reinterpret_cast<const BYTE*>(&on);
  // Gives its results through references because ASSERT needs a function that returns nothing. The
  // key has the right to query as well as to set, since the test reads the pending changes through
  // it.
  auto begin = [&](HANDLE& t, HKEY& key, DWORD& disposition) {
    t = CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
    ASSERT_NE(t, INVALID_HANDLE_VALUE);
    ASSERT_EQ(RegCreateKeyTransactedA(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_QUERY_VALUE,
                                      nullptr, &key, &disposition, t, nullptr),
              ERROR_SUCCESS);
  };
  auto query = [](HKEY key, const char* name) {
    BYTE data[256];
    DWORD size = sizeof data, type = 0;
    LSTATUS status = RegQueryValueExA(key, name, nullptr, &type, data, &size);
    // Data and failure share one string, so a single comparison covers both. The data keeps its
    // NUL, which is why the expected strings go through Sz.
    return status == ERROR_SUCCESS ? std::string(reinterpret_cast<char*>(data), size) : "error " + std::to_string(status);
  };

  // The password's three changes, as plain calls would make them one by one.
  std::string path = Use("user.reg", fixture);
  std::string expected = fixture, edited;
  for (const RegChange& change : {Set(desktop, "ScreenSave_Data", REG_SZ, Sz(hash)),
                                  Set(desktop, "ScreenSaveUsePassword", REG_DWORD, Dword(1)),
                                  Delete(desktop, "ScreenSaveTimeOut")}) {
    // Each edit works on the text the last one gave. The commit must produce these same bytes in
    // one write, so changes have to be applied in the order of the calls.
    ASSERT_EQ(RegEditText(expected, change, edited), RegEditResult::Changed);
    expected = edited;
  }
  HANDLE t = nullptr;
  HKEY key = nullptr, plain = nullptr;
  DWORD disposition = 0;
  begin(t, key, disposition);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  // A second handle outside the transaction: it must go on seeing the file's content until the
  // commit and the new content after it.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, KEY_QUERY_VALUE, &plain), ERROR_SUCCESS);
  std::string before = Identity(path);
  EXPECT_EQ(RegSetValueExA(key, "ScreenSave_Data", 0, REG_SZ, reinterpret_cast<const BYTE*>(hash), std::strlen(hash) + 1),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(key, "ScreenSaveUsePassword", 0, REG_DWORD, flag, 4), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(key, "ScreenSaveTimeOut"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(key, "ScreenSaveTimeOut"), ERROR_FILE_NOT_FOUND) << "deleted in the transaction";
  EXPECT_EQ(RegDeleteValueA(key, "Never There"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Identity(path), before) << "written before the commit";
  EXPECT_EQ(query(key, "ScreenSave_Data"), Sz(hash));
  EXPECT_EQ(query(key, "ScreenSaveTimeOut"), "error 2");
  EXPECT_EQ(query(plain, "ScreenSave_Data"), "error 2") << "seen outside the transaction";
  EXPECT_EQ(query(plain, "ScreenSaveTimeOut"), Sz("600"));
  std::string err = CaptureStderrOf([&] { EXPECT_TRUE(CommitTransaction(t)); }, false);
  EXPECT_EQ(err, "");
  EXPECT_EQ(ReadFileBytes(path), expected);
  EXPECT_EQ(query(plain, "ScreenSave_Data"), Sz(hash));
  // Once committed, it takes nothing more.
  EXPECT_EQ(RegSetValueExA(key, "Later", 0, REG_DWORD, flag, 4), ERROR_TRANSACTION_NOT_ACTIVE);
  // The handle is still open here, so the error is that the transaction has ended; only after
  // CloseHandle does the same number become an invalid handle.
  EXPECT_FALSE(CommitTransaction(t));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TRANSACTION_NOT_ACTIVE));
  EXPECT_TRUE(CloseHandle(t));
  EXPECT_FALSE(CloseHandle(t));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  RegCloseKey(key);

  // Closed without a commit: nothing is written, and its key takes nothing more.
  before = ReadFileBytes(path);
  begin(t, key, disposition);
  // The literal's three zeros and its closing NUL make the four bytes of a zero dword. The file
  // holds 1 from the first commit, so a change that got through would show.
  EXPECT_EQ(RegSetValueExA(key, "ScreenSaveUsePassword", 0, REG_DWORD, reinterpret_cast<const BYTE*>("\0\0\0"), 4),
            ERROR_SUCCESS);
  EXPECT_TRUE(CloseHandle(t));
  EXPECT_EQ(RegSetValueExA(key, "ScreenSaveUsePassword", 0, REG_DWORD, flag, 4), ERROR_TRANSACTION_NOT_ACTIVE);
  RegCloseKey(key);
  EXPECT_EQ(ReadFileBytes(path), before);

  // The commit edits the file as it is then: another writer's change stays.
  begin(t, key, disposition);
  EXPECT_EQ(RegDeleteValueA(key, "ScreenSave_Data"), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(plain, "Wallpaper", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2), ERROR_ACCESS_DENIED)
      << "a key opened for reading";
  // Written by a plain call while the transaction is open. The commit must keep it, which it could
  // not do if it wrote back the text it had seen at the start.
  ASSERT_EQ(RegSetValueExA(HKEY_CURRENT_USER, "Meanwhile", 0, REG_DWORD, flag, 4), ERROR_SUCCESS);
  EXPECT_TRUE(CommitTransaction(t));
  CloseHandle(t);
  RegCloseKey(key);
  RegCloseKey(plain);
  Parsed now = Parse(ReadFileBytes(path));
  EXPECT_NE(RegFindValue(*RegFindKey(now.tree, "hkey_current_user"), "meanwhile"), nullptr);
  EXPECT_EQ(RegFindValue(*RegFindKey(now.tree, RegKeyIndex(desktop)), "screensave_data"), nullptr);

  // A key made in one: no file or folder until the commit, then the same file
  // as the plain calls make.
  setenv("XDG_CONFIG_HOME", (folder.path() + "/config").c_str(), 1);
  // DRALIN_REGISTRY comes before the folder variable, so it must be gone for the new folder to be
  // used.
  unsetenv("DRALIN_REGISTRY");
  begin(t, key, disposition);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  HKEY again = nullptr;
  EXPECT_EQ(RegCreateKeyTransactedA(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &again,
                                    &disposition, t, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY)) << "made twice in one transaction";
  RegCloseKey(again);
  EXPECT_EQ(RegSetValueExA(key, "ScreenSaveUsePassword", 0, REG_DWORD, flag, 4), ERROR_SUCCESS);
  EXPECT_FALSE(std::filesystem::exists(folder.path() + "/config"));
  EXPECT_TRUE(CommitTransaction(t));
  CloseHandle(t);
  RegCloseKey(key);
  EXPECT_EQ(ReadFileBytes(folder.path() + "/config/dralin/user.reg"),
            "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Control Panel\\desktop]\r\n"
            "\"ScreenSaveUsePassword\"=dword:00000001\r\n\r\n");

  // What the API refuses.
  EXPECT_EQ(RegCreateKeyTransactedA(HKEY_CURRENT_USER, "K", 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr,
                                    reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(4000)), nullptr),
            ERROR_INVALID_HANDLE);
  // The variable still held the number of an earlier key, so null shows that the refused call
  // cleared it.
  EXPECT_EQ(key, nullptr);
  GUID unit{};
  EXPECT_EQ(CreateTransaction(nullptr, &unit, 0, 0, 0, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(CloseHandle(nullptr));
}

// What a transaction read through its keys must still be in the file, read
// under the lock at the commit: another writer's change to it fails the
// commit, which writes nothing; a change to what it did not read does not.
TEST_F(RegistryWriteTest, CommitFailsWhenWhatItReadChangedMeanwhile) {
  const char* subKey = "Control Panel\\desktop";
  DWORD on = 1;
  const BYTE* flag = reinterpret_cast<const BYTE*>(&on);
  // meanwhile runs between the transaction's read and its commit, and commits says whether the
  // commit must still succeed.
  struct Case {
    const char* what;
    const char* read;  // the value the transaction reads first
    std::function<void()> meanwhile;
    bool commits;
  } cases[] = {
      {"the value read changed", "ScreenSaveTimeOut",
       [] { RegSetValueExA(HKEY_CURRENT_USER, "Other", 0, REG_DWORD, reinterpret_cast<const BYTE*>("\1\0\0\0"), 4); },
       true},
      {"the value read set to another string", "ScreenSaveTimeOut",
       [&] {
         HKEY key = nullptr;
         RegOpenKeyExA(HKEY_CURRENT_USER, subKey, 0, KEY_SET_VALUE, &key);
         // The size 4 is the three digits and the NUL. The fixture has "600" here, so the value
         // read no longer matches at the commit.
         RegSetValueExA(key, "ScreenSaveTimeOut", 0, REG_SZ, reinterpret_cast<const BYTE*>("900"), 4);
         RegCloseKey(key);
       },
       false},
      {"the value read deleted", "ScreenSaveTimeOut",
       [&] {
         HKEY key = nullptr;
         RegOpenKeyExA(HKEY_CURRENT_USER, subKey, 0, KEY_SET_VALUE, &key);
         RegDeleteValueA(key, "ScreenSaveTimeOut");
         RegCloseKey(key);
       },
       false},
      {"a value read as missing made", "ScreenSave_Data",
       [&] {
         HKEY key = nullptr;
         RegOpenKeyExA(HKEY_CURRENT_USER, subKey, 0, KEY_SET_VALUE, &key);
         // The transaction was told that this value does not exist, and that answer counts as read
         // too: making the value must fail the commit.
         RegSetValueExA(key, "ScreenSave_Data", 0, REG_SZ, reinterpret_cast<const BYTE*>(hash), std::strlen(hash) + 1);
         RegCloseKey(key);
       },
       false},
      {"the whole file replaced by another program with the same text", "ScreenSaveTimeOut",
       [&] { folder.Write("user.reg", fixture); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = Use("user.reg", fixture);
    HANDLE t = CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyTransactedA(HKEY_CURRENT_USER, subKey, 0, nullptr, 0, KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr,
                                      &key, nullptr, t, nullptr),
              ERROR_SUCCESS);
    BYTE data[256];
    DWORD size = sizeof data, type = 0;
    // The status is not checked, because one case reads a value that is missing; what matters is
    // that the transaction has asked for it.
    RegQueryValueExA(key, c.read, nullptr, &type, data, &size);
    c.meanwhile();
    std::string between = ReadFileBytes(path);
    // Must succeed even when the value read has changed by now: a conflict is found at the commit
    // and not at the calls before it.
    ASSERT_EQ(RegSetValueExA(key, "ScreenSaveUsePassword", 0, REG_DWORD, flag, 4), ERROR_SUCCESS);
    std::string err;
    BOOL committed = FALSE;
    err = CaptureStderrOf([&] { committed = CommitTransaction(t); }, false);
    EXPECT_EQ(committed != FALSE, c.commits);
    // A conflict is an answer for the caller to act on, so it is not reported as trouble with the
    // settings file.
    EXPECT_EQ(err, "") << "no failure of the file";
    if (c.commits) {
      Parsed now = Parse(ReadFileBytes(path));
      const RegValue* written = RegFindValue(*RegFindKey(now.tree, RegKeyIndex(desktop)), "ScreenSaveUsePassword");
      ASSERT_NE(written, nullptr);
      EXPECT_EQ(written->data, Dword(1));
    } else {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TRANSACTIONAL_CONFLICT));
      EXPECT_EQ(ReadFileBytes(path), between) << "written over the change made meanwhile";
    }
    CloseHandle(t);
    RegCloseKey(key);
  }
}

// A commit that cannot write says why, once, and leaves the file as it was.
TEST_F(RegistryWriteTest, FailedCommitChangesNothingAndSaysWhy) {
  std::string path = Use("user.reg", fixture);
  (void)!chown(path.c_str(), 65534, 65534);
  chmod(path.c_str(), 0444);
  std::string before = Identity(path);
  // Making the key and setting the value succeed although the file cannot be written, because they
  // are only kept until the commit. The commit is the first call to touch the file and the one to
  // fail.
  Child child = RunAsUser([] {
    HANDLE t = CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
    HKEY key = nullptr;
    if (RegCreateKeyTransactedA(HKEY_CURRENT_USER, "Software\\New", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                nullptr, t, nullptr) != ERROR_SUCCESS)
      return 1;
    DWORD on = 1;
    if (RegSetValueExA(key, "V", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), 4) != ERROR_SUCCESS) return 2;
    if (CommitTransaction(t) || GetLastError() != ERROR_ACCESS_DENIED) return 3;
    // A transaction whose commit failed must still close normally.
    return CloseHandle(t) ? 0 : 4;
  });
  EXPECT_EQ(child.code, 0);
  // One line, although the transaction held a new key and a value: the commit is a single write.
  EXPECT_EQ(child.err, "dralin: cannot write the settings file " + path + ": Permission denied\n");
  EXPECT_EQ(Identity(path), before);
}

TEST_F(RegistryWriteTest, TransactionTraceShowsNoData) {
  Use("user.reg", fixture);
  std::string err = CaptureStderrOf([] {
    HANDLE t = CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
    HKEY key = nullptr;
    RegCreateKeyTransactedA(HKEY_CURRENT_USER, "Control Panel\\desktop", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                            nullptr, t, nullptr);
    RegSetValueExA(key, "ScreenSave_Data", 0, REG_SZ, reinterpret_cast<const BYTE*>(hash), std::strlen(hash) + 1);
    CommitTransaction(t);
    CloseHandle(t);
    RegCloseKey(key);
  });
  std::vector<TraceCall> calls = ParseTrace(err);
  ASSERT_EQ(calls.size(), 6u) << err;
  // The transaction's handle number is taken from the first call's result and looked for in the
  // later ones, so the test does not depend on how such numbers are given.
  std::string t = calls[0].result;
  EXPECT_EQ(CallAndResult(calls[0]), "CreateTransaction(0, 0, 0, 0, 0, 0, NULL) = " + t);
  EXPECT_EQ(CallAndResult(calls[1]),
            "RegCreateKeyTransactedA(0x80000001, \"Control Panel\\desktop\", 0, NULL, 0, 0x2, 0, ..., NULL, " + t +
                ", 0) = 0");
  EXPECT_EQ(calls[1].details, std::vector<std::string>{"0x1, disposition 0"});
  EXPECT_EQ(CallAndResult(calls[2]), "RegSetValueExA(0x1, \"ScreenSave_Data\", 0, 1, ..., 76) = 0");
  EXPECT_EQ(CallAndResult(calls[3]), "CommitTransaction(" + t + ") = 1");
  // Only the set counts as a change; opening a key that exists adds none.
  EXPECT_EQ(calls[3].details, std::vector<std::string>{"1 changes, error 0"});
  EXPECT_EQ(CallAndResult(calls[4]), "CloseHandle(" + t + ") = 1");
  EXPECT_EQ(err.find("argon2id"), std::string::npos);
}


// A process that has ended, for leftovers it can no longer rename.
pid_t EndedProcess() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  // The wait also removes the ended child from the process table; until then its number would
  // still look like a process that is there.
  waitpid(pid, nullptr, 0);
  return pid;
}

// What lies beside the file: the new files of writers that died before their
// rename go at the next write, those of living ones stay; a symbolic link for
// the lock is refused; a link to a file not there yet makes that file.
TEST_F(RegistryWriteTest, LinksLocksAndLeftoversBesideTheFile) {
  DWORD on = 1;
  auto write = [&] { return RegSetValueExA(HKEY_CURRENT_USER, "V", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), 4); };
  const std::string made = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER]\r\n\"V\"=dword:00000001\r\n\r\n";

  // Leftovers.
  std::string path = Use("user.reg", fixture);
  // The parent of the test is a process that is surely not this one and normally still runs, so
  // its number stands for another writer at work.
  std::string dead = std::to_string(EndedProcess()), alive = std::to_string(getppid());
  // Only a regular file named user.reg.new-, then a dead process's number, then -number may go:
  // the -1 and -7 ones. To be kept are the living writer's file, one without the second number,
  // one whose process is no number, one that belongs to other.reg, and the folder made below.
  for (const std::string& name : {"user.reg.new-" + dead + "-1", "user.reg.new-" + dead + "-7", "user.reg.new-" + alive + "-1",
                                  "user.reg.new-" + dead, std::string("user.reg.new-x-1"), "other.reg.new-" + dead + "-1"})
    folder.Write(name, hash);
  ASSERT_EQ(mkdir((path + ".new-" + dead + "-2").c_str(), 0700), 0);
  EXPECT_EQ(write(), ERROR_SUCCESS);
  EXPECT_EQ(Files(folder.path()),
            (std::set<std::string>{"user.reg", "user.reg.lock", "user.reg.new-" + alive + "-1", "user.reg.new-" + dead,
                                   "user.reg.new-x-1", "other.reg.new-" + dead + "-1", "user.reg.new-" + dead + "-2"}));

  // The lock file a symbolic link, to nothing or to a file.
  for (bool targetThere : {false, true}) {
    SCOPED_TRACE(targetThere ? "to a file" : "to nothing");
    std::string where = folder.path() + (targetThere ? "/there" : "/nothing");
    ASSERT_EQ(mkdir(where.c_str(), 0755), 0);
    path = where + "/user.reg";
    folder.Write(path.substr(folder.path().size() + 1), fixture);
    if (targetThere) folder.Write("there/elsewhere", "");
    ASSERT_EQ(symlink((where + "/elsewhere").c_str(), (path + ".lock").c_str()), 0);
    setenv("DRALIN_REGISTRY", path.c_str(), 1);
    std::string err = CaptureStderrOf([&] { EXPECT_EQ(write(), ERROR_BAD_FILE_TYPE); }, false);
    EXPECT_EQ(err, "dralin: cannot write the settings file " + path + ": its lock file is a symbolic link\n");
    EXPECT_EQ(ReadFileBytes(path), fixture);
    // With the link to nothing, "elsewhere" must not appear: opening the lock file must not make a
    // file where the link points.
    EXPECT_EQ(Files(where), targetThere ? (std::set<std::string>{"user.reg", "user.reg.lock", "elsewhere"})
                                        : (std::set<std::string>{"user.reg", "user.reg.lock"}));
  }

  // The settings path a link to a file not there yet, in a folder not there
  // either; relative links are read from their own folder.
  std::string links = folder.path() + "/links";
  ASSERT_EQ(mkdir(links.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((links + "/config").c_str(), 0755), 0);
  // The ".." counts from links/config, where this link lies, so the target is
  // links/dotfiles/dralin/user.reg. Read from the folder of chain.reg, the first link followed, it
  // would lead out of links.
  ASSERT_EQ(symlink("../dotfiles/dralin/user.reg", (links + "/config/user.reg").c_str()), 0);
  ASSERT_EQ(symlink("config/user.reg", (links + "/chain.reg").c_str()), 0);
  setenv("DRALIN_REGISTRY", (links + "/chain.reg").c_str(), 1);
  EXPECT_EQ(write(), ERROR_SUCCESS);
  std::string target = links + "/dotfiles/dralin/user.reg";
  EXPECT_EQ(ReadFileBytes(target), made);
  struct stat info {};
  ASSERT_EQ(lstat((links + "/chain.reg").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(lstat((links + "/config/user.reg").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  // The lock lies beside the final target and not beside either link, so all ways to the file
  // share it.
  EXPECT_EQ(Files(links + "/dotfiles/dralin"), (std::set<std::string>{"user.reg", "user.reg.lock"}));
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(write(), ERROR_SUCCESS) << "written again through the links";
  // Setting the value to what it already is gives the same bytes again, with no second section.
  EXPECT_EQ(ReadFileBytes(target), made);

  // A loop of links is said, and nothing made.
  ASSERT_EQ(symlink("loop-b.reg", (links + "/loop-a.reg").c_str()), 0);
  ASSERT_EQ(symlink("loop-a.reg", (links + "/loop-b.reg").c_str()), 0);
  setenv("DRALIN_REGISTRY", (links + "/loop-a.reg").c_str(), 1);
  // The failure is known before there is a folder to put a lock file in, and the message names the
  // path as it was given.
  std::string err = CaptureStderrOf([&] { EXPECT_EQ(write(), ERROR_CANT_RESOLVE_FILENAME); }, false);
  EXPECT_EQ(err, "dralin: cannot write the settings file " + links + "/loop-a.reg: Too many levels of symbolic links\n");
}

}  // namespace
