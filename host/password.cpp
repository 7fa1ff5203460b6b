/*
 * Reaches the password components by name at run time, so the saver also starts where they are
 * absent. When verification cannot be carried out, the answer is 1 and the saver may close; a
 * change that cannot be carried out does nothing.
 */
#include "password.h"

namespace {

typedef BOOL(WINAPI* VerifyScreenSavePwdProc)(HWND window);
typedef DWORD(WINAPI* PwdChangePasswordProc)(LPCSTR registryKey, HWND parent, DWORD reserved1, DWORD reserved2);

// Through the one function-pointer type that converts to any other unwarned.
template <typename Proc>
Proc EntryPoint(HMODULE module, const char* name) {
  return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace

BOOL VerifySaverPassword(HWND window) {
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);
  // On the NT platform the answer is given before any component is loaded.
  if (version.dwPlatformId == VER_PLATFORM_WIN32_NT) return 1;

  HMODULE library = LoadLibraryA("PASSWORD.CPL");
  if (library == nullptr) return 1;
  VerifyScreenSavePwdProc verify = EntryPoint<VerifyScreenSavePwdProc>(library, "VerifyScreenSavePwd");
  if (verify == nullptr) {
    FreeLibrary(library);
    return 1;
  }
  BOOL result = verify(window);
  // Freed only after the call has returned, since the dialog's code lives in the library.
  FreeLibrary(library);
  return result;
}

void ChangeSaverPassword(HWND parent) {
  HMODULE library = LoadLibraryA("MPR.DLL");
  if (library == nullptr) return;
  PwdChangePasswordProc change = EntryPoint<PwdChangePasswordProc>(library, "PwdChangePasswordA");
  if (change != nullptr) change("SCRSAVE", parent, 0, 0);
  FreeLibrary(library);
}
