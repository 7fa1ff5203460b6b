// The program's resources: the .res file that windres made from the resource
// script, linked into the executable, found by type, name and language.
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "layer.h"
#include "res_file.h"
#include "ascii.h"

// Set by the executable's embedded blob; absent (null) in programs without one.
extern "C" const unsigned char dralinResourceData[] __attribute__((weak));
// Weak references resolve to address zero when the program links no blob, so Parse can test them
// for null instead of the link failing.
extern "C" const unsigned char dralinResourceEnd[] __attribute__((weak));

namespace {

// Filled by Parse and left unchanged afterwards. An HRSRC is the address of an element here, so
// growing or reordering the vector later would invalidate handles already given out.
std::vector<ResourceEntry> resources;
bool parsed = false;
// Bitmaps made by LoadBitmapA and not yet freed by DeleteObject; membership tells a live bitmap
// handle from any other value.
std::set<BitmapInfo*> bitmaps;

// Sets the flag before anything can fail, so an absent or damaged blob is tried and reported once.
// Entries read before the damage stay usable.
void Parse() {
  parsed = true;
  if (dralinResourceData == nullptr || dralinResourceEnd == nullptr) return;
  std::size_t size = static_cast<std::size_t>(dralinResourceEnd - dralinResourceData);
  if (!ParseResFile(dralinResourceData, size, resources))
    std::fprintf(stderr, "dralin: the program's resources are damaged; %zu entries are usable\n", resources.size());
}

// A number and a plain string never match each other: "7" does not find resource 7, but "#7" does.
// "#007" does not, because the number is compared as decimal text without leading zeros.
bool Matches(const ResourceId& id, LPCSTR wanted) {
  // This test has to come first: such a value is a small number held in a pointer, and reading
  // wanted[0] through it would crash.
  if (IS_INTRESOURCE(wanted)) return id.isNumber && id.number == static_cast<WORD>(HandleNumber(wanted));
  // "#123" names the number 123.
  if (wanted[0] == '#') return id.isNumber && std::to_string(id.number) == wanted + 1;
  if (id.isNumber) return false;
  return id.text == AsciiUppered(wanted);
}

// The first match in file order wins; the language is not compared. A null module means the
// program itself, and any other module finds nothing.
const ResourceEntry* Find(HMODULE module, LPCSTR name, LPCSTR type) {
  if (!parsed) Parse();
  if ((module != nullptr && module != LayerModuleInstance()) || name == nullptr || type == nullptr) return nullptr;
  for (const ResourceEntry& r : resources)
    if (Matches(r.type, type) && Matches(r.name, name)) return &r;
  return nullptr;
}

// Compares addresses and never dereferences the handle, so an unknown value gives null instead of
// a bad read.
const ResourceEntry* FromHandle(HRSRC handle) {
  for (const ResourceEntry& r : resources)
    if (reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(&r)) == handle) return &r;
  return nullptr;
}

}  // namespace

const BYTE* LayerResource(LPCSTR name, LPCSTR type, DWORD* size) {
  const ResourceEntry* r = Find(nullptr, name, type);
  *size = r != nullptr ? r->size : 0;
  return r != nullptr ? r->data : nullptr;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) {
  HMODULE module = moduleName == nullptr ? LayerModuleInstance() : nullptr;
  LayerTrace("GetModuleHandleA(%s) = %#lx", TraceText(moduleName).c_str(), HandleNumber(module));
  return module;
}

HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
  const ResourceEntry* r = Find(module, name, type);
  HRSRC handle = reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(r));
  LayerTrace("FindResourceA(%#lx, %s, %s) = %#lx", HandleNumber(module), TraceResourceName(name).c_str(),
             TraceResourceName(type).c_str(), HandleNumber(handle));
  return handle;
}

// The result points straight into the program image, so it needs no release and must not be
// written to, although the cast drops const.
HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource) {
  const ResourceEntry* r = FromHandle(resource);
  HGLOBAL data = r != nullptr ? const_cast<BYTE*>(r->data) : nullptr;
  LayerTrace("LoadResource(%#lx, %#lx) = %#lx", HandleNumber(module), HandleNumber(resource), HandleNumber(data));
  return data;
}

LPVOID WINAPI LockResource(HGLOBAL data) {
  // The resources are read-only memory of the program image: locking is a no-op.
  LayerTrace("LockResource(%#lx) = %#lx", HandleNumber(data), HandleNumber(data));
  return data;
}

DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource) {
  const ResourceEntry* r = FromHandle(resource);
  DWORD size = r != nullptr ? r->size : 0;
  LayerTrace("SizeofResource(%#lx, %#lx) = %u", HandleNumber(module), HandleNumber(resource), size);
  return size;
}

// The handle is a heap copy of the bitmap's dimensions, without its pixels. It stays valid until
// DeleteObject frees it.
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

// Returns the bytes written. A null buffer asks for the size needed; a buffer that is too small is
// left untouched and gives 0.
int WINAPI GetObjectA(HANDLE object, int size, LPVOID buffer) {
  int written = 0;
  BitmapInfo* bitmap = static_cast<BitmapInfo*>(object);
  if (bitmaps.count(bitmap) != 0) {
    if (buffer == nullptr) {
      written = sizeof(BITMAP);
    } else if (size >= static_cast<int>(sizeof(BITMAP))) {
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
  // Erasing first makes a second call with the same handle return FALSE instead of freeing twice.
  BOOL deleted = bitmaps.erase(bitmap) != 0 ? TRUE : FALSE;
  if (deleted) delete bitmap;
  LayerTrace("DeleteObject(%#lx) = %d", HandleNumber(object), deleted);
  return deleted;
}
