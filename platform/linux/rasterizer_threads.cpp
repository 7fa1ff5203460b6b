// How many rasterizer threads Mesa's llvmpipe starts. It takes one per CPU,
// and waking them all for each 800 x 600 frame costs more CPU than the drawing
// they share; two draw a frame well within its 10 ms (README, Performance).
// Only llvmpipe reads LP_NUM_THREADS, and only when it creates its screen at
// the first GLX call on the display, so the variable is set just around that
// call and the user's own value, whatever it is, always wins.
#include <sched.h>

#include <cstdlib>
#include <string>

#include "layer.h"

namespace {

bool setByUs = false;
std::string inEffect;  // the value the screen was made with; empty for Mesa's own choice

int AllowedCpus() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 0;
  return CPU_COUNT(&allowed);
}

// With one CPU the main thread rasterizes itself (0): a thread of llvmpipe's
// would only take turns with it. With two, the saver's thread and the X server
// take turns with the rasterizer too, and a third thread keeps the work
// balanced when one is put aside (two were late in 1 frame of 100). With
// more, two threads.
const char* ThreadsFor(int cpus) { return cpus == 1 ? "0" : cpus == 2 ? "3" : "2"; }

}  // namespace

void LayerChooseRasterizerThreads() {
  if (const char* users = std::getenv("LP_NUM_THREADS")) {
    inEffect = users;
    return;
  }
  int cpus = AllowedCpus();
  if (cpus <= 0) return;
  inEffect = ThreadsFor(cpus);
  setByUs = setenv("LP_NUM_THREADS", inEffect.c_str(), 0) == 0;
  if (!setByUs) inEffect.clear();
}

void LayerForgetRasterizerThreads() {
  // The screen has read it; programs this one starts get the user's environment.
  if (setByUs) unsetenv("LP_NUM_THREADS");
  setByUs = false;
}

const std::string& LayerRasterizerThreads() { return inEffect; }
