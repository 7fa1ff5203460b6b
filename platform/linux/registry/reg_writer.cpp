#include "reg_writer.h"
#include "../ascii.h"
#include "../code_page.h"
#include "reg_file.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

const char* const newHeader = "Windows Registry Editor Version 5.00";

// Goes after a statement cut short at the end of the file, whose continuation
// it becomes. With no quote, comma or closing bracket it cannot complete that
// statement, which stays unreadable, and the lines after it are read afresh.
const char* const cutShortEnd = "; (the line above ends in a backslash)";

// Regedit's hex lists: lines of at most 80 columns, continuations indented by two.
const std::size_t hexColumns = 80;

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

void AppendUnit(std::string& out, std::uint32_t unit) {
  out += static_cast<char>(unit & 0xFF);
  out += static_cast<char>(unit >> 8);
}

// UTF-8 to UTF-16LE, as new text goes into a UTF-16 file. What is written
// comes from Windows-1252, so every sequence is valid; a byte that starts
// none would become U+FFFD.
std::string Utf8ToUtf16(std::string_view text) {
  std::string out;
  out.reserve(2 * text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::uint32_t code = 0xFFFD;
    std::size_t length = 1;
    if (!ReadUtf8(text, i, code, length)) {
      code = 0xFFFD;
      length = 1;
    }
    if (code >= 0x10000) {
      AppendUnit(out, 0xD800 + ((code - 0x10000) >> 10));
      AppendUnit(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      AppendUnit(out, code);
    }
    i += length;
  }
  return out;
}

// In double quotes with regedit's two escapes, as UTF-8 text. Line breaks,
// which only a name can hold here, take the reader's \n and \r so the line
// stays one line.
std::string Quoted(std::string_view windows1252) {
  std::string out = "\"";
  for (char c : Windows1252ToUtf8(windows1252)) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out + '"';
}

// Data that regedit writes as "text": one string and its NUL, no line breaks.
bool PlainString(DWORD type, std::string_view data) {
  return type == REG_SZ && !data.empty() && data.find_first_of(std::string_view("\0\r\n", 3)) == data.size() - 1;
}

// The file's bytes as physical lines in its own encoding, split where the
// reader splits them.
struct Line {
  std::size_t start, contentEnd, end;  // content without the line break; end after it
  bool broken;                         // ends in a line break
};

struct Text {
  std::string_view bytes;
  bool wide = false;  // UTF-16LE behind a byte order mark
  std::size_t end;    // where the lines end: an odd last byte of UTF-16 is no part of them
  std::vector<Line> lines;
  std::string eol = "\r\n";  // the file's first line break; regedit's for a file with none

  std::size_t unit() const { return wide ? 2 : 1; }
  std::uint32_t at(std::size_t i) const {
    std::uint32_t low = static_cast<unsigned char>(bytes[i]);
    return wide ? low | static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 : low;
  }
  std::string encode(std::string_view utf8) const { return wide ? Utf8ToUtf16(utf8) : std::string(utf8); }
  bool blank(const Line& line) const {
    for (std::size_t i = line.start; i < line.contentEnd; i += unit())
      if (at(i) != ' ' && at(i) != '\t') return false;
    return true;
  }
};

Text SplitLines(std::string_view bytes) {
  Text text;
  text.bytes = bytes;
  std::size_t begin = 0;
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") {
    text.wide = true;
    begin = 2;
  } else if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    begin = 3;
  }
  std::size_t unit = text.unit();
  text.end = begin + (bytes.size() - begin) / unit * unit;
  bool eolSeen = false;
  for (std::size_t start = begin; start < text.end;) {
    std::size_t i = start;
    while (i < text.end && text.at(i) != '\n') i += unit;
    Line line{start, i, i, i < text.end};
    if (line.broken) line.end = i + unit;
    if (line.contentEnd > start && text.at(line.contentEnd - unit) == '\r') line.contentEnd -= unit;
    if (line.broken && !eolSeen) {
      eolSeen = true;
      text.eol = line.contentEnd < i ? "\r\n" : "\n";
    }
    text.lines.push_back(line);
    start = line.end;
  }
  return text;
}

struct Splice {
  std::size_t at, length;
  std::string bytes;
};

// What goes before new lines at the end of the file: the last line's break,
// and the end of a statement cut short there.
std::string EndOfFile(const Text& text, bool cutShort) {
  std::string add;
  if (!text.lines.empty() && !text.lines.back().broken) {
    // A lone carriage return there is taken off that line: only "\n" keeps it so.
    const Line& last = text.lines.back();
    add += last.contentEnd < last.end ? "\n" : text.eol;
  }
  if (cutShort) add += cutShortEnd + text.eol;
  return add;
}

}  // namespace

std::string RegValueText(std::string_view name, DWORD type, std::string_view data, bool regedit4,
                         std::string_view eol) {
  std::string line = name.empty() ? "@" : Quoted(name);
  line += '=';
  char number[32];
  if (type == REG_DWORD && data.size() == 4) {
    DWORD value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(data[static_cast<std::size_t>(i)]);
    std::snprintf(number, sizeof number, "dword:%08x", value);
    return line + number;
  }
  if (PlainString(type, data)) return line + Quoted(data.substr(0, data.size() - 1));

  // Version 5 files spell string data in UTF-16, REGEDIT4 ones in the code page.
  bool stringType = type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
  std::string bytes = stringType && !regedit4 ? Utf8ToUtf16(Windows1252ToUtf8(data)) : std::string(data);
  if (type == REG_BINARY) {
    line += "hex:";
  } else {
    std::snprintf(number, sizeof number, "hex(%x):", type);
    line += number;
  }
  std::size_t column = line.size();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) {
      // Room for ",xx" and, should more follow, ",\".
      if (column + 5 > hexColumns) {
        line += ",\\";
        line += eol;
        line += "  ";
        column = 2;
      } else {
        line += ',';
        ++column;
      }
    }
    std::snprintf(number, sizeof number, "%02x", static_cast<unsigned char>(bytes[i]));
    line += number;
    column += 2;
  }
  return line;
}

RegEditResult RegEditText(std::string_view old, const RegChange& change, std::string& edited) {
  if (change.keyPath.find_first_of("\r\n") != std::string::npos) return RegEditResult::CannotWrite;
  std::string target = RegKeyIndex(change.keyPath);
  RegTree tree;
  std::vector<RegWarning> warnings;
  ParseRegText(old, tree, warnings);
  const RegKey* key = RegFindKey(tree, target);
  if (change.kind == RegChange::CreateKey && key != nullptr) return RegEditResult::KeyExists;
  if (change.kind == RegChange::DeleteValue && (key == nullptr || RegFindValue(*key, change.name) == nullptr))
    return RegEditResult::ValueNotFound;

  // The key's statements that are still in effect: those of its sections since
  // the last deletion of it or of an ancestor.
  struct Named {
    int firstLine, lastLine;
    bool remove;
    std::string name;
  };
  std::vector<Named> named;  // statements of the value's name, in order
  bool anyStatement = false, regedit4 = false;
  bool inKey = false, live = false;
  int sectionEnd = 0;  // the last statement of the key's last live section
  bool sectionEndCutShort = false;
  bool lastCutShort = false;  // of the file's last statement
  ScanRegText(old, [&](RegStatement& s) {
    if (s.kind == RegStatement::MissingHeader) return;
    anyStatement = true;
    lastCutShort = s.cutShort;
    if (s.kind == RegStatement::Header) regedit4 = s.format == RegFormat::Regedit4;
    if (s.kind == RegStatement::BadKey) inKey = false;
    if (s.kind == RegStatement::Key) {
      std::string index = RegKeyIndex(s.path);
      if (s.remove && (index == target || (target.starts_with(index) && target[index.size()] == '\\'))) {
        live = false;
        named.clear();
      }
      inKey = !s.remove && index == target;
      live = live || inKey;
    }
    if (!inKey) return;
    sectionEnd = s.lastLine;
    sectionEndCutShort = s.cutShort;
    if (s.kind == RegStatement::Value && EqualNoCase(s.name, change.name))
      named.push_back({s.firstLine, s.lastLine, s.remove, s.name});
  });

  Text text = SplitLines(old);
  const std::string& eol = text.eol;
  std::vector<Splice> splices;
  std::string lines;  // what a new section holds after its key line
  if (change.kind == RegChange::SetValue) {
    if (!named.empty() && !named.back().remove) {
      // The statement in effect, rewritten where it is with its name as spelled there.
      const Named& s = named.back();
      std::size_t start = text.lines[static_cast<std::size_t>(s.firstLine - 1)].start;
      std::size_t end = text.lines[static_cast<std::size_t>(s.lastLine - 1)].contentEnd;
      splices.push_back(
          {start, end - start, text.encode(RegValueText(s.name, change.type, change.data, regedit4, eol))});
    } else if (live) {
      // A statement is cut short only at the end of the file, where EndOfFile ends it.
      const Line& after = text.lines[static_cast<std::size_t>(sectionEnd - 1)];
      std::string add = sectionEndCutShort || !after.broken ? EndOfFile(text, sectionEndCutShort) : "";
      add += RegValueText(change.name, change.type, change.data, regedit4, eol) + eol;
      splices.push_back({after.end, 0, text.encode(add)});
    } else {
      lines = RegValueText(change.name, change.type, change.data, regedit4, eol) + eol;
    }
  } else if (change.kind == RegChange::DeleteValue) {
    for (const Named& s : named) {
      std::size_t start = text.lines[static_cast<std::size_t>(s.firstLine - 1)].start;
      std::size_t end = text.lines[static_cast<std::size_t>(s.lastLine - 1)].end;
      splices.push_back({start, end - start, ""});
    }
  }
  if (splices.empty() && change.kind != RegChange::DeleteValue) {
    // A new section, after a blank line as regedit separates keys.
    std::string add = EndOfFile(text, lastCutShort);
    if (!anyStatement)
      add += newHeader + eol + eol;
    else if (lastCutShort || text.lines.empty() || !text.blank(text.lines.back()))
      add += eol;
    add += "[" + Windows1252ToUtf8(change.keyPath) + "]" + eol + lines + eol;
    splices.push_back({text.end, 0, text.encode(add)});
  }

  edited.clear();
  edited.reserve(old.size() + 256);
  std::size_t copied = 0;
  for (const Splice& splice : splices) {
    edited.append(old, copied, splice.at - copied);
    edited += splice.bytes;
    copied = splice.at + splice.length;
  }
  edited.append(old, copied);
  return RegEditResult::Changed;
}
