// Little-endian fields of Windows file formats (.res entries, bitmaps, dialog
// templates, icons), read byte by byte whatever the host's order.
#pragma once

#include "../win32.h"

inline WORD ReadLe16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }

inline DWORD ReadLe32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
         static_cast<DWORD>(p[3]) << 24;
}
