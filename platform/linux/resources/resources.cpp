// Resources: the .res file that windres made from a resource script, linked
// into the executable, or into a module that LoadLibraryA loaded, found by type
// and name.
#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../layer.h"
#include "res_file.h"
#include "../ascii.h"

// Set by the executable's embedded blob; absent (null) in programs without one.
extern "C" const unsigned char dralinResourceData[] __attribute__((weak));
// Being weak, both symbols have address zero in a program without a blob, which Parse checks
// before subtracting them.
extern "C" const unsigned char dralinResourceEnd[] __attribute__((weak));

namespace {

// A module's blob, under names of its own so that the program's never stand in for them.
const char moduleResourcesStart[] = "dralinModuleResources";
const char moduleResourcesEnd[] = "dralinModuleResourcesEnd";

// The program's own entries. FindResourceA hands out element addresses as handles, so nothing may
// be added or moved once Parse has run.
std::vector<ResourceEntry> resources;
bool parsed = false;
// Parsed at first use, forgotten when FreeLibrary lets go of the module.
std::map<HMODULE, std::vector<ResourceEntry>> moduleResources;
// Owns the bitmaps that LoadBitmapA created; a handle is dereferenced or deleted only after it has
// been found here.
std::set<BitmapInfo*> bitmaps;

// Marks the work done before looking at the blob, so a missing or damaged one is not parsed again,
// which would append duplicate entries.
void Parse() {
  parsed = true;
  if (dralinResourceData == nullptr || dralinResourceEnd == nullptr) return;
  std::size_t size = static_cast<std::size_t>(dralinResourceEnd - dralinResourceData);
  if (!ParseResFile(dralinResourceData, size, resources))
    std::fprintf(stderr, "dralin: the program's resources are damaged; %zu entries are usable\n", resources.size());
}

// dlsym also searches what a module depends on: the symbol must be the module's own.
bool DefinedIn(HMODULE module, const void* symbol) {
  link_map* moduleMap = nullptr;
  link_map* symbolMap = nullptr;
  Dl_info info;
  // The two calls report success differently: dlinfo returns 0, dladdr1 returns nonzero. Each
  // loaded object has one link_map, so equal pointers mean that the symbol lies in this very
  // module.
  return dlinfo(module, RTLD_DI_LINKMAP, &moduleMap) == 0 &&
         dladdr1(symbol, &info, reinterpret_cast<void**>(&symbolMap), RTLD_DL_LINKMAP) != 0 && symbolMap == moduleMap;
}

// Leaves entries empty when the module has no blob of its own. When the blob is damaged, the
// entries before the damage are kept and a message names the module.
void ParseModule(HMODULE module, std::vector<ResourceEntry>& entries) {
  const BYTE* start = static_cast<const BYTE*>(dlsym(module, moduleResourcesStart));
  const BYTE* end = static_cast<const BYTE*>(dlsym(module, moduleResourcesEnd));
  // The order of the two ends is checked before their difference becomes an unsigned size, where a
  // negative value would turn huge.
  if (start == nullptr || end == nullptr || end < start || !DefinedIn(module, start)) return;
  if (!ParseResFile(start, static_cast<std::size_t>(end - start), entries)) {
    link_map* map = nullptr;
    dlinfo(module, RTLD_DI_LINKMAP, &map);
    std::fprintf(stderr, "dralin: the resources of %s are damaged; %zu entries are usable\n",
                 map != nullptr ? map->l_name : "a module", entries.size());
  }
}

// The entries of the program or of a loaded module; null for any other handle.
const std::vector<ResourceEntry>* Entries(HMODULE module) {
  if (module == nullptr || module == LayerModuleInstance()) {
    if (!parsed) Parse();
    return &resources;
  }
  // Turns unknown handles away before one can reach dlsym or gain a place in the map.
  if (!LayerIsLoadedModule(module)) return nullptr;
  auto found = moduleResources.find(module);
  if (found != moduleResources.end()) return &found->second;
  // The empty list is inserted first and filled in place, so a module without resources is
  // remembered too and not searched again. A std::map does not move its values when others are
  // added, which keeps handles into this list valid.
  std::vector<ResourceEntry>& entries = moduleResources[module];
  ParseModule(module, entries);
  return &entries;
}

// Numbers match numbers and strings match strings, ignoring ASCII case: "logo" finds LOGO. "#12"
// finds number 12, while "12" looks for a resource whose name is that text.
bool Matches(const ResourceId& id, LPCSTR wanted) {
  // Tested before wanted is read as text, since an integer id is not a valid address.
  if (IS_INTRESOURCE(wanted)) return id.isNumber && id.number == static_cast<WORD>(HandleNumber(wanted));
  // "#123" names the number 123.
  if (wanted[0] == '#') return id.isNumber && std::to_string(id.number) == wanted + 1;
  if (id.isNumber) return false;
  return id.text == AsciiUppered(wanted);
}

// Returns the first entry in file order whose type and name both match, whatever its language. The
// pointer lasts as long as the list that holds it: for a module, until LayerForgetModuleResources.
const ResourceEntry* Find(HMODULE module, LPCSTR name, LPCSTR type) {
  const std::vector<ResourceEntry>* entries = Entries(module);
  if (entries == nullptr || name == nullptr || type == nullptr) return nullptr;
  for (const ResourceEntry& r : *entries)
    if (Matches(r.type, type) && Matches(r.name, name)) return &r;
  return nullptr;
}

const ResourceEntry* FromHandle(HRSRC handle) {
  // Looks for the handle by address alone, first in the program's list and then in each parsed
  // module's. The callers' module argument is therefore not needed to find an entry, and a handle
  // from a forgotten module is compared without being read.
  auto in = [&](const std::vector<ResourceEntry>& entries) -> const ResourceEntry* {
    for (const ResourceEntry& r : entries)
      if (reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(&r)) == handle) return &r;
    return nullptr;
  };
  if (const ResourceEntry* r = in(resources)) return r;
  for (const auto& module : moduleResources)
    if (const ResourceEntry* r = in(module.second)) return r;
  return nullptr;
}

}  // namespace

// A missing resource gives null and sets size to 0. Otherwise the pointer leads into the image
// that holds the blob and must not be freed.
const BYTE* LayerResource(HMODULE module, LPCSTR name, LPCSTR type, DWORD* size) {
  const ResourceEntry* r = Find(module, name, type);
  *size = r != nullptr ? r->size : 0;
  return r != nullptr ? r->data : nullptr;
}

// Has to happen when a module is unloaded: its entries point into memory that goes away with it,
// and a module loaded later may receive the same handle value and would be given the old list.
void LayerForgetModuleResources(HMODULE module) { moduleResources.erase(module); }

HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
  const ResourceEntry* r = Find(module, name, type);
  HRSRC handle = reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(r));
  LayerTrace("FindResourceA(%#lx, %s, %s) = %#lx", HandleNumber(module), TraceResourceName(name).c_str(),
             TraceResourceName(type).c_str(), HandleNumber(handle));
  return handle;
}

// Gives the address of the data within the image, with nothing copied or allocated. For a module's
// resource it is valid only while that module stays loaded.
HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource) {
  const ResourceEntry* r = FromHandle(resource);
  HGLOBAL data = r != nullptr ? const_cast<BYTE*>(r->data) : nullptr;
  LayerTrace("LoadResource(%#lx, %#lx) = %#lx", HandleNumber(module), HandleNumber(resource), HandleNumber(data));
  return data;
}

LPVOID WINAPI LockResource(HGLOBAL data) {
  // The resources are read-only memory of the image: locking is a no-op.
  LayerTrace("LockResource(%#lx) = %#lx", HandleNumber(data), HandleNumber(data));
  return data;
}

// An unknown handle gives 0, the same answer as for a resource with no data.
DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource) {
  const ResourceEntry* r = FromHandle(resource);
  DWORD size = r != nullptr ? r->size : 0;
  LayerTrace("SizeofResource(%#lx, %#lx) = %u", HandleNumber(module), HandleNumber(resource), size);
  return size;
}

// Copies the dimensions out of the resource, so the bitmap handle remains usable after the module
// it came from is gone. Null means that the resource was not found or ReadBitmapInfo refused it.
HBITMAP WINAPI LoadBitmapA(HINSTANCE instance, LPCSTR name) {
  const ResourceEntry* r = Find(instance, name, RT_BITMAP);
  BitmapInfo* bitmap = nullptr;
  BitmapInfo read;
  if (r != nullptr && ReadBitmapInfo(r->data, r->size, read)) {
    bitmap = new BitmapInfo(read);
    bitmaps.insert(bitmap);
  }
  LayerTrace("LoadBitmapA(%#lx, %s) = %#lx", HandleNumber(instance), TraceResourceName(name).c_str(),
             HandleNumber(bitmap));
  return reinterpret_cast<HBITMAP>(bitmap);
}

int WINAPI GetObjectA(HANDLE object, int size, LPVOID buffer) {
  int written = 0;
  BitmapInfo* bitmap = static_cast<BitmapInfo*>(object);
  // The set is searched by pointer value, so a handle of some other kind falls through to 0
  // without being read as a BitmapInfo.
  if (bitmaps.count(bitmap) != 0) {
    if (buffer == nullptr) {
      written = sizeof(BITMAP);
    } else if (size >= static_cast<int>(sizeof(BITMAP))) {
      // Starts zeroed, so fields not set below reach the caller as zero rather than as stack
      // contents.
      BITMAP record = {};
      record.bmWidth = bitmap->width;
      record.bmHeight = bitmap->height;
      record.bmWidthBytes = bitmap->widthBytes;
      record.bmPlanes = 1;
      record.bmBitsPixel = bitmap->bitsPerPixel;
      std::memcpy(buffer, &record, sizeof record);
      written = sizeof(BITMAP);
    }
  }
  LayerTrace("GetObjectA(%#lx, %d) = %d", HandleNumber(object), size, written);
  return written;
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
  BitmapInfo* bitmap = static_cast<BitmapInfo*>(object);
  // The handle leaves the set before its memory is freed; a repeated or foreign handle erases
  // nothing and returns FALSE.
  BOOL deleted = bitmaps.erase(bitmap) != 0 ? TRUE : FALSE;
  if (deleted) delete bitmap;
  LayerTrace("DeleteObject(%#lx) = %d", HandleNumber(object), deleted);
  return deleted;
}
