// A password-change component that records its four arguments.
#include "../../platform/win32.h"
#include "record.h"

extern "C" DWORD WINAPI PwdChangePasswordA(LPCSTR registryKey, HWND parent, DWORD reserved1, DWORD reserved2) {
  RecordCall("PwdChangePasswordA \"%s\" %lu %u %u", registryKey != nullptr ? registryKey : "(null)",
             static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(parent)), reserved1, reserved2);
  return 0;
}
