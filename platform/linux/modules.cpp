// The system's loadable components as shared objects: "MPR.DLL" is mpr.dll.so.
#include "layer.h"
#include "ascii.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool IsFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The first folder of the search order that holds the module, or "".
std::string FindModule(const std::string& fileName) {
  // A chosen folder replaces the search: a module it lacks is not looked for beside the program.
  const char* chosen = std::getenv("DRALIN_COMPONENTS");
  if (chosen != nullptr && chosen[0] != '\0') {
    std::string path = std::string(chosen) + "/" + fileName;
    return IsFile(path) ? path : std::string();
  }
  const std::string& folder = LayerExecutableFolder();
  // The library folder is tried before the executable's own, so its copy wins when both exist.
  for (const std::string& candidate : {folder + "/../lib/dralin/" + fileName, folder + "/" + fileName})
    if (IsFile(candidate)) return candidate;
  return std::string();
}

HMODULE Load(LPCSTR name) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  std::string fileName;
  for (const char* p = name; *p != '\0'; ++p) {
    // A module is named, never given as a path.
    if (*p == '/' || *p == '\\') return nullptr;
    // Names are matched in lower case, so the shared objects' file names have to be lower case
    // too.
    fileName += AsciiLower(*p);
  }
  fileName += ".so";
  std::string path = FindModule(fileName);
  if (path.empty()) return nullptr;
  // RTLD_NOW makes an unresolved symbol fail the load here, not at a later call; RTLD_LOCAL keeps
  // the module's symbols from resolving those of others.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // Only a file that was found but would not load is reported; a missing one gives null silently.
  if (handle == nullptr) std::fprintf(stderr, "dralin: cannot load %s: %s\n", path.c_str(), dlerror());
  return static_cast<HMODULE>(handle);
}

}  // namespace

HMODULE WINAPI LoadLibraryA(LPCSTR fileName) {
  HMODULE module = Load(fileName);
  LayerTrace("LoadLibraryA(%s) = %#lx", TraceText(fileName).c_str(), HandleNumber(module));
  return module;
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName) {
  void* symbol = nullptr;
  // An ordinal is a small number in place of a pointer, which dlsym would read as a string's
  // address.
  if (module != nullptr && procName != nullptr && !IS_INTRESOURCE(procName)) symbol = dlsym(module, procName);
  LayerTrace("GetProcAddress(%#lx, %s) = %#lx", HandleNumber(module), TraceResourceName(procName).c_str(),
             HandleNumber(symbol));
  return reinterpret_cast<FARPROC>(symbol);
}

BOOL WINAPI FreeLibrary(HMODULE module) {
  // Each successful load holds one reference, so dlclose can succeed while the module stays
  // loaded.
  BOOL freed = module != nullptr && dlclose(module) == 0 ? TRUE : FALSE;
  LayerTrace("FreeLibrary(%#lx) = %d", HandleNumber(module), freed);
  return freed;
}
