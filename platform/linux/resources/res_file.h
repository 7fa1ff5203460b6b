// The .res format that windres writes: entries of a header (sizes, type,
// name, language) and data, each on a four-byte boundary.
#pragma once

#include "../../win32.h"

#include <cstddef>
#include <string>
#include <vector>

// A name field of a resource format holding this is followed by a number
// instead of a string.
const WORD ordinalMarker = 0xFFFF;

// A type or a name: a number, or an upper-cased string.
struct ResourceId {
  bool isNumber;
  WORD number;
  std::string text;
};

struct ResourceEntry {
  ResourceId type;
  ResourceId name;
  WORD language;
  const BYTE* data;
  DWORD size;
};

// Reads every whole entry; returns false at the first one that is not whole
// (a size that overruns the data, a name past its header), reading nothing past it.
bool ParseResFile(const BYTE* data, std::size_t size, std::vector<ResourceEntry>& entries);

struct BitmapInfo {
  LONG width, height, widthBytes;
  WORD bitsPerPixel;
};

// A device-independent bitmap resource whose header and pixels lie within it.
bool ReadBitmapInfo(const BYTE* data, DWORD size, BitmapInfo& info);
