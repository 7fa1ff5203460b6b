// How many rasterizer threads Mesa's llvmpipe starts. It takes one per CPU,
// and waking them for each 800 x 600 frame costs more CPU than the drawing
// they share; a larger window needs some to be drawn within its 10 ms.
// Only llvmpipe reads LP_NUM_THREADS, and only when it creates its screen at
// the first GLX call on the display, so the variable is set just around that
// call and the user's own value, whatever it is, always wins.
#include <pthread.h>
#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../layer.h"

namespace {

// A frame's draw+swap, measured on llvmpipe (README, Performance): about
// 0.8 ms + 0.35 ms per megapixel (the copy to the X server and what else no
// thread shares) + 7.2 ms per megapixel / threads, the saver's thread drawing
// alone as one.
double DrawMs(long pixels, int threads) {
  double megapixels = static_cast<double>(pixels) / 1e6;
  return 0.8 + 0.35 * megapixels + 7.2 * megapixels / (threads > 1 ? threads : 1);
}

// The margin: a frame drawn in two thirds of its 10 ms. Where one drew in
// nine, on two CPUs or a slower machine frames came late (1920 x 1080 with two
// threads: 99.96 fps on five CPUs, 89.5 on two).
const double drawBudgetMs = 10.0 * 2 / 3;

bool setByUs = false;
bool chosen = false;
long firstWindowPixels = 0;  // 0 until a window is made before the first GLX call
std::string inEffect;        // the value the screen was made with; empty for Mesa's own choice

int AllowedCpus() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 0;
  return CPU_COUNT(&allowed);
}

int RunningThreads() { return static_cast<int>(LayerProcessStatus("Threads:")); }

void* WaitAtGate(void* gate) {
  pthread_mutex_lock(static_cast<pthread_mutex_t*>(gate));
  pthread_mutex_unlock(static_cast<pthread_mutex_t*>(gate));
  return nullptr;
}

// Whether that many threads can run beside this one. llvmpipe waits for ever
// on a rasterizer thread it could not start, and RLIMIT_NPROC, a cgroup's
// pids.max or the address space can refuse them. The probe's threads are
// awaited until the kernel has let them go, so they leave the limit to Mesa.
bool ThreadsCanStart(int count, int& error) {
  int before = RunningThreads();
  pthread_mutex_t gate = PTHREAD_MUTEX_INITIALIZER;
  pthread_mutex_lock(&gate);
  std::vector<pthread_t> started;
  error = 0;
  for (int i = 0; i < count && error == 0; ++i) {
    pthread_t thread;
    error = pthread_create(&thread, nullptr, WaitAtGate, &gate);
    if (error == 0) started.push_back(thread);
  }
  pthread_mutex_unlock(&gate);
  for (pthread_t thread : started) pthread_join(thread, nullptr);
  for (int waited = 0; before > 0 && RunningThreads() > before && waited < 1000; ++waited) sched_yield();
  return error == 0;
}

}  // namespace

int LayerRasterizerThreadsFor(long pixels, int cpus) {
  // With one CPU a thread of llvmpipe's would only take turns with the saver's.
  if (cpus <= 1) return 0;
  // The saver's own thread alone costs the least CPU (no thread to wake), and
  // draws 800 x 600 in 4.5 ms; threads are taken only where it would leave
  // less than the margin.
  if (DrawMs(pixels, 0) <= drawBudgetMs) return 0;
  // On two CPUs, the saver's thread and the X server take turns with the
  // rasterizer: two threads draw no faster than none, and a third keeps the
  // work balanced when one is put aside.
  if (cpus == 2) return 3;
  // llvmpipe starts 32 at most.
  int most = cpus < 32 ? cpus : 32;
  for (int threads = 2; threads < most; ++threads)
    if (DrawMs(pixels, threads) <= drawBudgetMs) return threads;
  return most;
}

void LayerRasterizerWindowSize(int width, int height) {
  if (!chosen) firstWindowPixels = static_cast<long>(width > 1 ? width : 1) * (height > 1 ? height : 1);
}

void LayerChooseRasterizerThreads() {
  chosen = true;
  if (const char* users = std::getenv("LP_NUM_THREADS")) {
    inEffect = users;
    return;
  }
  int cpus = AllowedCpus();
  if (cpus <= 0) return;
  // Before any window the saver's own 800 x 600 is the best guess.
  int threads = LayerRasterizerThreadsFor(firstWindowPixels > 0 ? firstWindowPixels : 800L * 600, cpus);
  // llvmpipe starts that many rasterizers and as many threads for compute.
  int error = 0;
  if (threads > 0 && !ThreadsCanStart(2 * threads, error)) {
    std::fprintf(stderr, "dralin: cannot start %d rasterizer threads (%s); OpenGL draws in the saver's own thread\n",
                 threads, std::strerror(error));
    threads = 0;
  }
  inEffect = std::to_string(threads);
  setByUs = setenv("LP_NUM_THREADS", inEffect.c_str(), 0) == 0;
  if (!setByUs) inEffect.clear();
}

void LayerForgetRasterizerThreads() {
  // The screen has read it; programs this one starts get the user's environment.
  if (setByUs) unsetenv("LP_NUM_THREADS");
  setByUs = false;
}

const std::string& LayerRasterizerThreads() { return inEffect; }
