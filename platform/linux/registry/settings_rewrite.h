// Writing the settings file: under a lock the file is read afresh, the changes
// made as one edit of its text, and the result renamed over it.
#pragma once

#include <string>
#include <vector>

#include "reg_writer.h"

// A value as it was read from the file (or found missing): a write given it
// goes ahead only while the file still holds that.
struct RegRead {
  std::string keyPath, name;
  bool found;
  DWORD type;
  std::string data;
};

// A write that failed, said in one line with the errno's cause; the file is
// left as it was. The status names the same cause.
LSTATUS CannotWrite(const std::string& path, int error);

// The changes, all in one edit of the file or none, if the file still holds
// each of reads; the outcome of each change in outcomes.
LSTATUS WriteChanges(const std::vector<RegChange>& changes, const std::vector<RegRead>& reads,
                     std::vector<RegEditResult>& outcomes);

// One change at once; a value to delete that is not there is ERROR_FILE_NOT_FOUND.
LSTATUS WriteChange(const RegChange& change, RegEditResult& outcome);
