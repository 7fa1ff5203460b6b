// A password verifier whose answer is fixed at build time (VERIFY_RESULT).
#include "../../platform/win32.h"
#include "record.h"

namespace {

// Counts the calls since this copy was loaded: 1 every time when each call
// loads the module anew.
int callsSinceLoad = 0;

}  // namespace

extern "C" BOOL WINAPI VerifyScreenSavePwd(HWND window) {
  ++callsSinceLoad;
  RecordCall("VerifyScreenSavePwd %lu loaded-calls=%d", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window)),
             callsSinceLoad);
  return VERIFY_RESULT;
}
