// The Windows .reg export format, read into keys and values.
#pragma once

#include "../win32.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

struct RegValue {
  std::string name;  // as written; "" is the key's default value
  DWORD type;
  std::string data;  // the bytes the A functions hand out
};

struct RegKey {
  std::string path;  // full path from the root, as first written
  std::vector<RegValue> values;
};

struct RegWarning {
  int line;  // 1-based physical line where the statement starts
  std::string reason;
};

// Keys by lower-cased full path, so names compare case-insensitively.
typedef std::map<std::string, RegKey> RegTree;

// Applies the file's statements in order to an empty tree: keys, values and the
// deletions of keys (with their subkeys) and values. What cannot be understood
// is skipped and reported, never guessed at.
void ParseRegText(std::string_view text, RegTree& tree, std::vector<RegWarning>& warnings);

// Lower-cased, without empty names, so every spelling of one key gives one index.
std::string RegKeyIndex(std::string_view path);

const RegValue* RegFindValue(const RegKey& key, std::string_view name);
