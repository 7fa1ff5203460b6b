// The layer keeps memory freed at the top of the heap instead of giving it
// back to the kernel each frame; a trim threshold of the user's stays.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "../../platform/linux/layer.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool glibcMalloc = false;
#else
constexpr bool glibcMalloc = true;
#endif

// How far the heap's end moves back when 2 MiB of small blocks at its top are freed.
long ShrinkAfterFrame() {
  std::vector<void*> blocks(512);
  for (void*& block : blocks) block = std::malloc(4096);
  char* before = static_cast<char*>(sbrk(0));
  for (auto block = blocks.rbegin(); block != blocks.rend(); ++block) std::free(*block);
  return before - static_cast<char*>(sbrk(0));
}

TEST(HeapTrim, FreedMemoryAtTheTopIsKept) {
  if (!glibcMalloc) GTEST_SKIP() << "the sanitizer's allocator does not use the heap's end";
  // glibc's own threshold first: the 2 MiB go back, which is what cost each frame.
  ASSERT_EQ(mallopt(M_TRIM_THRESHOLD, 128 * 1024), 1);
  EXPECT_GT(ShrinkAfterFrame(), 1 << 20);
  ASSERT_TRUE(LayerKeepFreedHeap());
  EXPECT_EQ(ShrinkAfterFrame(), 0);
}

TEST(HeapTrim, TheUsersThresholdWins) {
  for (const char* name : {"MALLOC_TRIM_THRESHOLD_", "GLIBC_TUNABLES"}) {
    setenv(name, name[0] == 'M' ? "131072" : "glibc.malloc.trim_threshold=131072", 1);
    EXPECT_FALSE(LayerKeepFreedHeap()) << name;
    unsetenv(name);
  }
  setenv("GLIBC_TUNABLES", "glibc.malloc.arena_max=2", 1);
  if (glibcMalloc) {
    EXPECT_TRUE(LayerKeepFreedHeap()) << "another tunable is not a choice of trimming";
  }
  unsetenv("GLIBC_TUNABLES");
}

}  // namespace
