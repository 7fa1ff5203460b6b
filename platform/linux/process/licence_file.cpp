// The licence's text is installed with the program, and where depends on the
// install: share/doc/dralin/copyright beside bin/ for the Debian package, the
// tarball and cmake --install alike (Debian's copyright file holds the whole
// licence). A program run from its build folder finds the source's LICENSE,
// whose place the build gives relative to that folder.
#include "licence_file.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

namespace {

std::string RegularFile(const std::string& path) {
  char resolved[PATH_MAX];
  struct stat info {};
  if (realpath(path.c_str(), resolved) == nullptr || stat(resolved, &info) != 0 || !S_ISREG(info.st_mode))
    return "";
  return resolved;
}

std::string ProgramFolder() {
  std::string self = RegularFile("/proc/self/exe");
  return self.empty() ? self : self.substr(0, self.rfind('/'));
}

}  // namespace

std::string LayerLicenceFile() {
  std::string folder = ProgramFolder();
  if (folder.empty()) return "";
  std::string installed = RegularFile(folder + "/../share/doc/dralin/copyright");
  if (!installed.empty()) return installed;
  // Only a build folder has a CMakeCache.txt beside the program: anywhere
  // else the source's relative place would name some unrelated file.
  if (!RegularFile(folder + "/CMakeCache.txt").empty()) return RegularFile(folder + "/" DRALIN_SOURCE_LICENCE);
  return "";
}
