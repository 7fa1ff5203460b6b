// Writes the raw bytes of one of the program's resources to standard output,
// as the layer finds them: resource_dump TYPE NAME (both numbers).
#include <cstdio>
#include <cstdlib>

#include "../../platform/win32.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: resource_dump TYPE NAME\n");
    return 2;
  }
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(std::atoi(argv[2])), MAKEINTRESOURCEA(std::atoi(argv[1])));
  if (found == nullptr) return 1;
  const void* data = LockResource(LoadResource(module, found));
  std::fwrite(data, 1, SizeofResource(module, found), stdout);
  return 0;
}
