// The Windows .reg export format, read into keys and values.
#pragma once

#include "../../win32.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct RegValue {
  std::string name;  // as written, in Windows-1252; "" is the key's default value
  DWORD type;
  std::string data;  // the bytes the A functions hand out, strings in Windows-1252
};

struct RegKey {
  std::map<std::string, RegValue, std::less<>> values;  // by lower-cased name
};

struct RegWarning {
  int line;            // 1-based physical line where the statement starts
  const char* reason;  // static text: a file of bad lines costs little each
};

// The keys the file names, by index (RegKeyIndex). Parents are not stored: a
// key's ancestors exist through it, as importing [A\B\C] makes A and A\B on
// Windows, so a key costs its path once however deep it is. Deleting a key
// stores its parent, which stays on Windows too.
typedef std::map<std::string, RegKey, std::less<>> RegTree;

// Applies the file's statements in order to an empty tree: keys, values and the
// deletions of keys (with their subkeys) and values. What cannot be understood
// is skipped and reported, never guessed at.
void ParseRegText(std::string_view text, RegTree& tree, std::vector<RegWarning>& warnings);

enum class RegFormat { Regedit4, Version5 };

// One statement of a file, as the parser meets it. The writer walks the same
// statements, so that what it edits is what the reader reads.
struct RegStatement {
  enum Kind {
    Header,         // format
    MissingHeader,  // the first statement is no header: reported, then given itself
    Key,            // path; remove for [-path]
    BadKey,         // reason; the values after it go nowhere
    Value,          // name; remove for "name"=-, else type and data
    Bad,            // reason; skipped
  } kind;
  int firstLine, lastLine;  // 1-based physical lines, continuations included
  // It ends in a backslash at the end of the file: a line added after it would
  // be read as its continuation.
  bool cutShort;
  RegFormat format;
  bool remove;
  // Names and string data in Windows-1252, as the A functions give them.
  std::string_view path;  // as written, valid during the call only
  std::string name;       // "" is the key's default value
  DWORD type;
  std::string data;
  const char* reason;
};

// Calls take for each statement in order; it may move name and data away.
void ScanRegText(std::string_view text, const std::function<void(RegStatement&)>& take);

// The path without empty names, spelled as given.
std::string RegKeyName(std::string_view path);

// RegKeyName lower-cased, so every spelling of one key gives one index.
std::string RegKeyIndex(std::string_view path);

// The key at that index, or null when there is none. A key that exists only as
// the ancestor of stored ones has no values; it is given as an empty key.
const RegKey* RegFindKey(const RegTree& tree, std::string_view index);

const RegValue* RegFindValue(const RegKey& key, std::string_view name);
