/*
 * Gives a test a new folder of its own, puts files in it on request and deletes the whole tree
 * when the object goes out of scope.
 */
#include "temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "dralin-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real folder name once this has
  // succeeded.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // With an error_code, remove_all reports a failure there instead of throwing out of the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::Write(const std::string& name, const std::string& bytes) const {
  std::string file = path_ + "/" + name;
  std::ofstream out(file, std::ios::binary);
  out << bytes;
  return file;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}
