// Changes to a .reg file made as edits of its text: everything the change does
// not touch stays byte for byte, encoding and line endings included.
#pragma once

#include "../../win32.h"

#include <string>
#include <string_view>

// Names and string data in Windows-1252, as the A functions take them; they
// are written in the file's encoding (UTF-8 in an 8-bit file), so that they
// read back as the same bytes.
struct RegChange {
  enum Kind { CreateKey, SetValue, DeleteValue } kind;
  std::string keyPath;  // "HKEY_CURRENT_USER\..." as a new section spells it
  std::string name;     // "" is the key's default value
  DWORD type;
  std::string data;  // the bytes the A functions hand out
};

enum class RegEditResult {
  Changed,
  KeyExists,      // CreateKey: nothing to do
  ValueNotFound,  // DeleteValue: nothing to do
  CannotWrite,    // a key name with a line break, which no .reg line can hold
};

// The text with the change applied, such that parsing it gives the tree of the
// old text with that one change:
// - A value that exists keeps its line's place and its name's spelling: the
//   statement in effect (the last for that name) is rewritten. Deleting one
//   removes every statement of that name in the key's sections since the key
//   (or an ancestor) was last deleted, since an earlier one would take effect.
// - A new value goes after the last statement of the key's last section, when
//   no later [-key] of it or an ancestor voids that section; else, as does a
//   new key, into a new section at the end of the file.
// - A file without statements gets the "Windows Registry Editor Version 5.00"
//   header first.
RegEditResult RegEditText(std::string_view text, const RegChange& change, std::string& edited);

// The value as regedit writes it, as UTF-8 text without a line break at the
// end; long hex lists go on in continuation lines joined by eol. The name and
// string data are Windows-1252.
std::string RegValueText(std::string_view name, DWORD type, std::string_view data, bool regedit4, std::string_view eol);
