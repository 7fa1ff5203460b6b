// Mesa frees memory at the top of the heap in every frame and takes it again
// in the next. glibc gives such memory back to the kernel as soon as 128 KiB
// are free at the top, so each frame paid for fresh zeroed pages: kernel time
// and frames late by milliseconds. Kept, the heap stays at its working size.
#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include "../layer.h"

namespace {

// Far above what a frame frees, far below what would matter as memory kept.
const int keptAtTop = 64 << 20;

bool UserChoseTrimming() {
  if (std::getenv("MALLOC_TRIM_THRESHOLD_") != nullptr) return true;
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  return tunables != nullptr && std::strstr(tunables, "malloc.trim_threshold") != nullptr;
}

}  // namespace

bool LayerKeepFreedHeap() {
  if (UserChoseTrimming()) return false;
  return mallopt(M_TRIM_THRESHOLD, keptAtTop) == 1;
}
