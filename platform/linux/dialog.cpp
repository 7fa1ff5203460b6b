#include "layer.h"

#include <cstdio>

INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC, LPARAM initParam) {
  std::fprintf(stderr, "dralin: cannot show dialog %s: dialog boxes are not available in this build yet\n",
               TraceResourceName(templateName).c_str());
  LayerTrace("DialogBoxParamA(%#lx, %s, %lu, ..., %ld) = -1", static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(instance)),
             TraceResourceName(templateName).c_str(), static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(owner)),
             static_cast<long>(initParam));
  return -1;
}

BOOL WINAPI EndDialog(HWND dialog, INT_PTR result) {
  // No dialog can exist yet, so no handle names one.
  LayerTrace("EndDialog(%lu, %ld) = 0", static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(dialog)),
             static_cast<long>(result));
  return FALSE;
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  std::fprintf(stderr, "dralin: %s: %s\n", caption != nullptr ? caption : "Error", text != nullptr ? text : "");
  LayerTrace("MessageBoxA(%lu, %s, %s, %#x) = %d", static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(owner)),
             TraceText(text).c_str(), TraceText(caption).c_str(), type, IDOK);
  return IDOK;
}
