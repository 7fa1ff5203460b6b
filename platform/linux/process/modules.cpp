// The system's loadable components as shared objects: "MPR.DLL" is mpr.dll.so.
#include "../layer.h"
#include "../ascii.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

// The handles LoadLibraryA gave, and how many times each is held.
std::map<HMODULE, int> loaded;

bool IsFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The first folder of the search order that holds the module, or "".
std::string FindModule(const std::string& fileName) {
  const char* chosen = std::getenv("DRALIN_COMPONENTS");
  if (chosen != nullptr && chosen[0] != '\0') {
    std::string path = std::string(chosen) + "/" + fileName;
    return IsFile(path) ? path : std::string();
  }
  const std::string& folder = LayerExecutableFolder();
  for (const std::string& candidate : {folder + "/../lib/dralin/" + fileName, folder + "/" + fileName})
    if (IsFile(candidate)) return candidate;
  return std::string();
}

// The path of the module's file, "" when the name is none or a path.
std::string PathOf(LPCSTR name) {
  if (name == nullptr || name[0] == '\0') return std::string();
  std::string fileName;
  for (const char* p = name; *p != '\0'; ++p) {
    // A module is named, never given as a path.
    if (*p == '/' || *p == '\\') return std::string();
    fileName += AsciiLower(*p);
  }
  return FindModule(fileName + ".so");
}

HMODULE Load(LPCSTR name) {
  std::string path = PathOf(name);
  if (path.empty()) return nullptr;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) std::fprintf(stderr, "dralin: cannot load %s: %s\n", path.c_str(), dlerror());
  return static_cast<HMODULE>(handle);
}

}  // namespace

bool LayerIsLoadedModule(HMODULE module) { return loaded.count(module) != 0; }

HMODULE WINAPI LoadLibraryA(LPCSTR fileName) {
  HMODULE module = Load(fileName);
  if (module != nullptr) ++loaded[module];
  LayerTrace("LoadLibraryA(%s) = %#lx", TraceText(fileName).c_str(), HandleNumber(module));
  return module;
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName) {
  void* symbol = nullptr;
  if (LayerIsLoadedModule(module) && procName != nullptr && !IS_INTRESOURCE(procName)) symbol = dlsym(module, procName);
  LayerTrace("GetProcAddress(%#lx, %s) = %#lx", HandleNumber(module), TraceResourceName(procName).c_str(),
             HandleNumber(symbol));
  return reinterpret_cast<FARPROC>(symbol);
}

BOOL WINAPI FreeLibrary(HMODULE module) {
  BOOL freed = FALSE;
  auto found = loaded.find(module);
  if (found != loaded.end()) {
    // The last hold: what was read from the module goes before the module does.
    bool last = found->second == 1;
    if (last) LayerForgetModuleResources(module);
    if (dlclose(module) == 0) {
      freed = TRUE;
      if (last)
        loaded.erase(found);
      else
        --found->second;
    }
  }
  LayerTrace("FreeLibrary(%#lx) = %d", HandleNumber(module), freed);
  return freed;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) {
  HMODULE module = nullptr;
  if (moduleName == nullptr) {
    module = LayerModuleInstance();
  } else {
    // Asked of the dynamic loader without loading it; its count goes back as it was.
    std::string path = PathOf(moduleName);
    void* handle = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle != nullptr) {
      dlclose(handle);
      if (LayerIsLoadedModule(static_cast<HMODULE>(handle))) module = static_cast<HMODULE>(handle);
    }
  }
  LayerTrace("GetModuleHandleA(%s) = %#lx", TraceText(moduleName).c_str(), HandleNumber(module));
  return module;
}
