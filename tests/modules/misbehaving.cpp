// Password components that misbehave once called: MISBEHAVE_HANG never
// returns, MISBEHAVE_CRASH dies of SIGSEGV. Each call is recorded first, so a
// test knows the saver got as far as the component.
#include <signal.h>
#include <unistd.h>

#include "../../platform/win32.h"
#include "record.h"

namespace {

void Misbehave() {
#if defined(MISBEHAVE_HANG)
  // A signal handler's return wakes pause(); the component still never answers.
  for (;;) pause();
#elif defined(MISBEHAVE_CRASH)
  raise(SIGSEGV);
#endif
}

}  // namespace

extern "C" BOOL WINAPI VerifyScreenSavePwd(HWND window) {
  RecordCall("VerifyScreenSavePwd %lu", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window)));
  Misbehave();
  return 1;
}

extern "C" DWORD WINAPI PwdChangePasswordA(LPCSTR registryKey, HWND, DWORD, DWORD) {
  RecordCall("PwdChangePasswordA \"%s\"", registryKey != nullptr ? registryKey : "(null)");
  Misbehave();
  return 0;
}
