/*
 * Turns the text of a .reg file into a tree of keys and values. ScanRegText decodes the text,
 * joins continued lines and hands one statement at a time to a callback; ParseRegText passes it a
 * callback that applies the statements to the tree in file order and collects warnings. The tree
 * is looked up by the normalized paths RegKeyIndex makes, so a raw path must go through it before
 * RegFindKey. Parents that were not written themselves need no entry: they are found through their
 * subkeys.
 */
#include "reg_file.h"
#include "../ascii.h"
#include "../code_page.h"

#include <cctype>
#include <cstdint>
#include <utility>

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = AsciiLower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// UTF-16LE to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes) {
  std::string out;
  // An odd last byte is dropped by the division.
  std::size_t count = bytes.size() / 2;
  auto unit = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                      (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  };
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t code = unit(i);
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < count && unit(i + 1) >= 0xDC00 && unit(i + 1) < 0xE000) {
      // Each half of the pair carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600. The second unit is used up here, hence the extra step of i.
      code = 0x10000 + ((code - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code < 0xE000) {
      code = 0xFFFD;
    }
    AppendUtf8(out, code);
  }
  return out;
}

// Reads "..." with the escapes regedit writes (\\ and \") and Wine's \n, \r,
// \0; returns false on anything else.
bool ReadQuoted(std::string_view& s, std::string& out) {
  // On success s is left just after the closing quote, so the caller can check what follows. On
  // failure s and out may be partly used up and must not be relied on.
  if (s.empty() || s.front() != '"') return false;
  s.remove_prefix(1);
  out.clear();
  while (!s.empty()) {
    char c = s.front();
    s.remove_prefix(1);
    if (c == '"') return true;
    if (c == '\\') {
      if (s.empty()) return false;
      char e = s.front();
      s.remove_prefix(1);
      switch (e) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case '0': out += '\0'; break;
        default: return false;
      }
    } else {
      out += c;
    }
  }
  return false;
}

// Reads one or two hex digits per item, so "1,0a," gives the bytes 01 0A. An empty list is valid
// and gives no bytes, but an empty item between commas, as in "1,,2", fails.
bool ReadHexBytes(std::string_view s, std::string& out) {
  out.clear();
  s = TrimBlanks(s);
  if (s.empty()) return true;
  while (true) {
    std::size_t comma = s.find(',');
    std::string_view item = TrimBlanks(s.substr(0, comma));
    if (item.empty() || item.size() > 2) return false;
    int value = 0;
    for (char c : item) {
      int d = HexDigit(c);
      if (d < 0) return false;
      value = value * 16 + d;
    }
    out += static_cast<char>(value);
    if (comma == std::string_view::npos) return true;
    s.remove_prefix(comma + 1);
    // A trailing comma, as exports leave before a continuation, ends the list.
    if (TrimBlanks(s).empty()) return true;
  }
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualNoCase(s.substr(0, prefix.size()), prefix);
}

// Parses what follows '=': returns false when it cannot be understood; sets
// erase for "-".
bool ReadData(std::string_view s, RegFormat format, bool& erase, DWORD& type, std::string& data) {
  s = TrimBlanks(s);
  erase = false;
  if (s == "-") {
    erase = true;
    return true;
  }
  if (!s.empty() && s.front() == '"') {
    std::string text;
    // Text after the closing quote makes the whole value fail instead of being dropped silently.
    if (!ReadQuoted(s, text) || !TrimBlanks(s).empty()) return false;
    type = REG_SZ;
    data = IsAscii(text) ? std::move(text) : Utf8ToWindows1252(text);
    // The terminating null counts as data, so "ab" is stored as three bytes.
    data += '\0';
    return true;
  }
  if (StartsWithNoCase(s, "dword:")) {
    std::string_view digits = TrimBlanks(s.substr(6));
    // Eight digits at most, so the value cannot overflow 32 bits.
    if (digits.empty() || digits.size() > 8) return false;
    DWORD value = 0;
    for (char c : digits) {
      int d = HexDigit(c);
      if (d < 0) return false;
      value = value * 16 + static_cast<DWORD>(d);
    }
    type = REG_DWORD;
    data.assign(4, '\0');
    // Lowest byte first, whatever the byte order of the machine: dword:1f4 is stored as F4 01 00
    // 00.
    for (int i = 0; i < 4; ++i) data[static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return true;
  }
  if (StartsWithNoCase(s, "hex:")) {
    type = REG_BINARY;
    return ReadHexBytes(s.substr(4), data);
  }
  if (StartsWithNoCase(s, "hex(")) {
    std::size_t close = s.find("):");
    // The type's digits start at index 4, so close - 4 is their count: "hex(2):" has close at 5
    // and one digit. None at all, or more than eight, is refused.
    if (close == std::string_view::npos || close == 4 || close > 12) return false;
    DWORD value = 0;
    for (char c : s.substr(4, close - 4)) {
      int d = HexDigit(c);
      if (d < 0) return false;
      value = value * 16 + static_cast<DWORD>(d);
    }
    type = value;
    if (!ReadHexBytes(s.substr(close + 2), data)) return false;
    // Version 5 files spell string data in UTF-16, REGEDIT4 ones in the code
    // page already.
    bool stringType = type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
    // String data of odd length is not whole UTF-16 units and stays as written. No null is added
    // here, unlike for quoted text: the bytes bring their own.
    if (format == RegFormat::Version5 && stringType && data.size() % 2 == 0) data = Utf16ToWindows1252(data);
    return true;
  }
  return false;
}

bool KnownRoot(std::string_view root) {
  static const char* const roots[] = {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT", "HKEY_USERS",
                                      "HKEY_CURRENT_CONFIG"};
  for (const char* r : roots)
    if (EqualNoCase(root, r)) return true;
  return false;
}

// Creates the key; its parents exist through it, as importing a key makes them.
RegKey* CreateKey(RegTree& tree, std::string_view path) {
  std::string index = RegKeyIndex(path);
  if (index.empty()) return nullptr;
  // A key that is there already keeps its values, so a second section for the same key adds to the
  // first.
  return &tree.try_emplace(std::move(index)).first->second;
}

// Deletes the key with its subkeys. Its parent stays, so it is stored when it
// existed only through them.
void DeleteKey(RegTree& tree, std::string_view path) {
  std::string index = RegKeyIndex(path);
  // RegFindKey also finds a key that exists only through its subkeys, so such a key can be deleted
  // too. Deleting an absent key must stop here, or the step below would create its parent.
  if (index.empty() || RegFindKey(tree, index) == nullptr) return;
  std::size_t slash = index.rfind('\\');
  if (slash != std::string::npos) tree.try_emplace(index.substr(0, slash));
  // The key is erased apart from its subkeys because a sibling can sort between them: "a\b-c"
  // comes after "a\b" but before "a\b\", and one range over both would take it along. There is no
  // entry of its own when only subkeys were written.
  auto self = tree.find(index);
  if (self != tree.end()) tree.erase(self);
  // The subkeys are the indexes from "index\" up to "index]": ']' follows '\'.
  index += '\\';
  auto first = tree.lower_bound(index);
  index.back() = ']';
  tree.erase(first, tree.lower_bound(index));
}

// A value written again keeps the spelling it was first written with.
void SetValue(RegKey& key, std::string name, DWORD type, std::string data) {
  // The lower-cased copy is made before name is moved from. For a value already there, type and
  // data are replaced, so the last writing wins.
  auto [entry, added] = key.values.try_emplace(AsciiLowered(name));
  if (added) entry->second.name = std::move(name);
  entry->second.type = type;
  entry->second.data = std::move(data);
}

void EraseValue(RegKey& key, std::string_view name) {
  auto found = key.values.find(AsciiLowered(name));
  if (found != key.values.end()) key.values.erase(found);
}

// The file's text as bytes of UTF-8, or of Windows-1252 where an 8-bit file
// is not valid UTF-8; names and strings become Windows-1252 one by one. Only
// UTF-16 is copied, into converted; 8-bit text is read where it lies.
std::string_view DecodeText(std::string_view text, std::string& converted) {
  // The view returned points into converted or into text, so both must outlive its use. Only the
  // little-endian byte order mark selects UTF-16; both marks are left out of the result.
  if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xFF && static_cast<unsigned char>(text[1]) == 0xFE) {
    converted = Utf16ToUtf8(text.substr(2));
    return converted;
  }
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") return text.substr(3);
  return text;
}

// The path's names joined by single backslashes, lower-cased for an index.
std::string WithoutEmptyNames(std::string_view path, bool lower) {
  std::string joined;
  joined.reserve(path.size());
  bool separate = false;  // a name has been written, so the next one needs a backslash
  bool inName = false;
  for (char c : path) {
    if (c == '\\') {
      inName = false;
      continue;
    }
    // The backslash is written when the next name starts, not when one is read, so leading,
    // doubled and trailing ones vanish: "\A\\B\" gives "A\B".
    if (!inName && separate) joined += '\\';
    inName = separate = true;
    joined += lower ? AsciiLower(c) : c;
  }
  return joined;
}

}  // namespace

std::string RegKeyName(std::string_view path) { return WithoutEmptyNames(path, false); }

std::string RegKeyIndex(std::string_view path) { return WithoutEmptyNames(path, true); }

const RegKey* RegFindKey(const RegTree& tree, std::string_view index) {
  // Stands for every parent that has no entry of its own: it has no values, and its path is empty,
  // so callers cannot learn the key's name from it.
  static const RegKey ancestorOnly;
  auto found = tree.find(index);
  if (found != tree.end()) return &found->second;
  if (index.empty()) return nullptr;
  // The first index at or after "index\" is below the key if any is.
  std::string below(index);
  below += '\\';
  auto next = tree.lower_bound(below);
  return next != tree.end() && next->first.starts_with(below) ? &ancestorOnly : nullptr;
}

const RegValue* RegFindValue(const RegKey& key, std::string_view name) {
  // The empty name finds the default value, which the scanner stores for '@'.
  auto found = key.values.find(AsciiLowered(name));
  return found == key.values.end() ? nullptr : &found->second;
}

// One statement object is reused for all calls of take, and its path is a view that later lines
// may invalidate, so the callback must copy what it keeps. It may move name and data out, as they
// are filled anew for the next value. Fields that do not belong to the statement's kind can hold
// leftovers from an earlier one.
void ScanRegText(std::string_view raw, const std::function<void(RegStatement&)>& take) {
  std::string converted;
  std::string_view rest = DecodeText(raw, converted);
  std::string path;  // a key's path converted to the code page, for s.path
  RegStatement s{};
  // Holds when the header is missing, so string data in hex is then read as UTF-16.
  s.format = RegFormat::Version5;
  bool headerSeen = false;
  int lineNumber = 0;

  auto nextPhysical = [&](std::string_view& line) {
    // A last line without a newline still counts, while a newline at the very end adds no empty
    // line.
    if (rest.empty()) return false;
    std::size_t end = rest.find('\n');
    line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++lineNumber;
    return true;
  };
  auto give = [&](RegStatement::Kind kind, const char* reason = nullptr) {
    s.kind = kind;
    s.reason = reason;
    take(s);
  };

  std::string_view physical;
  while (nextPhysical(physical)) {
    s.firstLine = s.lastLine = lineNumber;
    s.cutShort = false;
    std::string_view trimmed = TrimBlanks(physical);
    // Skipped before the header check and before joining, so comments may precede the header, and
    // a comment ending in a backslash does not swallow the next line.
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') continue;

    if (!headerSeen) {
      headerSeen = true;
      if (trimmed == "REGEDIT4" || trimmed == "Windows Registry Editor Version 5.00") {
        s.format = trimmed == "REGEDIT4" ? RegFormat::Regedit4 : RegFormat::Version5;
        give(RegStatement::Header);
        continue;
      }
      // There is no continue here: the line is reported and then still read as a statement, so a
      // file without a header loses nothing.
      give(RegStatement::MissingHeader, "no \"Windows Registry Editor Version 5.00\" or \"REGEDIT4\" header");
    }

    // A line that ends in a backslash goes on in the next one.
    std::string_view line = trimmed;
    std::string joined;
    if (line.back() == '\\') {
      joined = trimmed;
      std::string_view more;
      // The backslash test comes before nextPhysical, so a line is taken only when it is wanted.
      // "hex:01,\" followed by "  02" becomes "hex:01,02"; trailing blanks go each time so that
      // the next backslash is seen at the end.
      while (!joined.empty() && joined.back() == '\\' && nextPhysical(more)) {
        joined.pop_back();
        joined += TrimBlanks(more);
        while (!joined.empty() && IsBlank(joined.back())) joined.pop_back();
      }
      line = joined;
    }
    s.lastLine = lineNumber;
    // A backslash is still there only when the text ended before the line it announces.
    s.cutShort = !line.empty() && line.back() == '\\';

    if (!line.empty() && line.front() == '[') {
      // A lone '[' fails here too, so the substr below has both brackets to take away.
      if (line.back() != ']') {
        give(RegStatement::BadKey, "a key line must end with ']'");
        continue;
      }
      std::string_view written = line.substr(1, line.size() - 2);
      s.remove = !written.empty() && written.front() == '-';
      if (s.remove) written.remove_prefix(1);
      // The root must be spelled in full, and a path that is empty or starts with a backslash
      // fails as well, so CreateKey gets a path with a name in it.
      if (!KnownRoot(written.substr(0, written.find('\\')))) {
        give(RegStatement::BadKey, "unknown root key");
        continue;
      }
      // ASCII reads the same in the code page, so the view can stay on the line itself; a
      // converted path needs storage that lasts through the callback.
      if (IsAscii(written)) {
        s.path = written;
      } else {
        path = Utf8ToWindows1252(written);
        s.path = path;
      }
      give(RegStatement::Key);
      continue;
    }

    std::string_view after = line;
    if (!after.empty() && after.front() == '@') {
      after.remove_prefix(1);
      s.name.clear();
    } else if (!ReadQuoted(after, s.name)) {
      give(RegStatement::Bad, "not a key, a value or a comment");
      continue;
    } else if (!IsAscii(s.name)) {
      s.name = Utf8ToWindows1252(s.name);
    }
    after = TrimBlanks(after);
    if (after.empty() || after.front() != '=') {
      give(RegStatement::Bad, "a value name must be followed by '='");
      continue;
    }
    // ReadData leaves both untouched for "-", so without this reset a deletion would carry the
    // data of the value before it.
    s.type = REG_NONE;
    s.data.clear();
    if (!ReadData(after.substr(1), s.format, s.remove, s.type, s.data)) {
      give(RegStatement::Bad, "the value's data cannot be understood");
      continue;
    }
    give(RegStatement::Value);
  }
}

void ParseRegText(std::string_view raw, RegTree& tree, std::vector<RegWarning>& warnings) {
  // Points into the tree and is set anew at each usable or unusable key line, so it is not left on
  // a key that DeleteKey has erased.
  RegKey* current = nullptr;
  bool dropping = false;  // under a deleted or unusable key: its values go nowhere
  ScanRegText(raw, [&](RegStatement& s) {
    switch (s.kind) {
      case RegStatement::Header: break;
      case RegStatement::MissingHeader:
      case RegStatement::Bad: warnings.push_back({s.firstLine, s.reason}); break;
      case RegStatement::BadKey:
        warnings.push_back({s.firstLine, s.reason});
        // Values that follow must not land in the key before this one. They are dropped without a
        // message each, as the key line's own warning covers them.
        current = nullptr;
        dropping = true;
        break;
      case RegStatement::Key:
        if (s.remove) DeleteKey(tree, s.path);
        current = s.remove ? nullptr : CreateKey(tree, s.path);
        dropping = current == nullptr;
        break;
      case RegStatement::Value:
        if (current == nullptr) {
          // Reached only before the first key line, since a key line leaves either a current key
          // or dropping set.
          if (!dropping) warnings.push_back({s.firstLine, "a value outside any key"});
        } else if (s.remove) {
          EraseValue(*current, s.name);
        } else {
          SetValue(*current, std::move(s.name), s.type, std::move(s.data));
        }
        break;
    }
  });
}
