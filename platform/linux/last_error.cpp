// The calling thread's last error, as the functions that answer with a BOOL
// or a handle leave it.
#include "layer.h"

namespace {

thread_local DWORD lastError = ERROR_SUCCESS;

}  // namespace

void LayerSetLastError(DWORD error) { lastError = error; }

DWORD WINAPI GetLastError() {
  DWORD error = lastError;
  LayerTrace("GetLastError() = %u", error);
  return error;
}
