// llvmpipe's rasterizer threads as the layer sets them up for its visual, on
// the real Mesa of the private Xvfb. Each test is a process of its own, so
// each case meets Mesa before its screen exists.
#include <gtest/gtest.h>
// After gtest: Xlib's macros would break its templates.
#include <GL/glx.h>
#include <dirent.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>

#include "../../platform/linux/layer.h"
#include "../../platform/linux/x11/connection.h"

namespace {

// Threads of this process that llvmpipe named as its rasterizers.
int RasterizerThreads() {
  int count = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  while (dirent* task = readdir(tasks)) {
    std::ifstream comm(std::string("/proc/self/task/") + task->d_name + "/comm");
    std::string name;
    if (std::getline(comm, name) && name.rfind("llvmpipe-", 0) == 0) ++count;
  }
  closedir(tasks);
  return count;
}

// Leaves this process the first `cpus` CPUs it may use; false when it has fewer.
bool KeepCpus(int cpus) {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < cpus) return false;
  cpu_set_t fewer;
  CPU_ZERO(&fewer);
  for (int cpu = 0, taken = 0; taken < cpus; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &fewer);
      ++taken;
    }
  return sched_setaffinity(0, sizeof fewer, &fewer) == 0;
}

// The rule alone: window sizes a display mode gives (a preview pane, the
// saver's own 800 x 600, XScreenSaver's whole screen) against CPU counts.
// The counts come from the measured sweep (README, Performance): the saver's
// thread alone where it draws the frame within two thirds of its 10 ms, else
// the fewest threads that do.
struct RuleCase {
  int width, height, cpus, threads;
};

TEST(RasterizerThreadsRule, FollowsTheWindowAndTheCpus) {
  const RuleCase cases[] = {
      // One CPU: the saver's thread draws, whatever the size.
      {320, 240, 1, 0}, {800, 600, 1, 0}, {3840, 2160, 1, 0},
      // The saver's thread alone draws the saver's own window and smaller
      // ones in time, on any number of CPUs; 1024 x 768 is beyond it.
      {320, 240, 2, 0}, {800, 600, 2, 0}, {800, 600, 4, 0}, {800, 600, 64, 0}, {1000, 750, 15, 0},
      {1024, 768, 15, 2},
      // Two CPUs, a larger window: three, as two draw no faster than none.
      {1024, 768, 2, 3}, {3840, 2160, 2, 3},
      // More: the fewest that draw the frame in two thirds of 10 ms.
      {1280, 1024, 15, 2}, {1920, 1080, 4, 3}, {1920, 1080, 15, 3}, {2560, 1440, 15, 6}, {3840, 2160, 64, 21},
      // Never more than the CPUs, nor llvmpipe's 32.
      {1024, 768, 3, 2}, {2560, 1440, 4, 4}, {3840, 2160, 5, 5}, {3840, 2160, 15, 15}, {7680, 4320, 64, 32},
  };
  for (const RuleCase& c : cases)
    EXPECT_EQ(LayerRasterizerThreadsFor(static_cast<long>(c.width) * c.height, c.cpus), c.threads)
        << c.width << " x " << c.height << " on " << c.cpus << " CPUs";
}

struct Case {
  const char* what;
  const char* users;  // LP_NUM_THREADS as the user left it, or null
  int cpus;           // CPUs the process may use; 0 for all it has
  int width, height;  // the first window, made before the first GLX call; 0 for none
  const char* chosen;
  int threads;  // rasterizer threads then running; -1 when Mesa decides
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

class RasterizerThreadsTest : public testing::TestWithParam<Case> {};

TEST_P(RasterizerThreadsTest, ChosenForTheScreenAndGoneAfterIt) {
  const Case& c = GetParam();
  if (c.users != nullptr)
    setenv("LP_NUM_THREADS", c.users, 1);
  else
    unsetenv("LP_NUM_THREADS");
  if (c.cpus > 0 && !KeepCpus(c.cpus)) GTEST_SKIP() << "fewer CPUs than " << c.cpus;

  if (c.width > 0) {
    // The saver's way: its window first, then the pixel format.
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = Procedure;
    windowClass.lpszClassName = "ThreadsTest";
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    ASSERT_NE(CreateWindowExA(0, "ThreadsTest", "ThreadsTest", WS_POPUP, 0, 0, c.width, c.height, nullptr, nullptr,
                              nullptr, nullptr),
              nullptr);
    // Later windows change nothing: the screen is made.
    ASSERT_NE(CreateWindowExA(0, "ThreadsTest", "Second", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                              nullptr),
              nullptr);
  }
  auto* visual = static_cast<XVisualInfo*>(LayerXGlVisual());
  ASSERT_NE(visual, nullptr);
  EXPECT_EQ(LayerRasterizerThreads(), c.chosen);
  const char* after = std::getenv("LP_NUM_THREADS");
  if (c.users == nullptr) {
    EXPECT_EQ(after, nullptr) << "the layer's choice stays out of the environment";
  } else {
    ASSERT_NE(after, nullptr);
    EXPECT_STREQ(after, c.users);
  }

  // llvmpipe starts its rasterizers with the first context.
  GLXContext context = glXCreateContext(LayerXDisplay(), visual, nullptr, True);
  ASSERT_NE(context, nullptr);
  if (c.threads >= 0) {
    // Each thread names itself once it runs.
    int running = RasterizerThreads();
    for (int waited = 0; waited < 5000 && running != c.threads; waited += 10) {
      usleep(10000);
      running = RasterizerThreads();
    }
    EXPECT_EQ(running, c.threads);
  }
  glXDestroyContext(LayerXDisplay(), context);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RasterizerThreadsTest,
    testing::Values(Case{"NoWindowOnFourCpus", nullptr, 4, 0, 0, "0", 0},
                    Case{"PreviewPaneOnFourCpus", nullptr, 4, 320, 240, "0", 0},
                    Case{"SaversWindowOnFourCpus", nullptr, 4, 800, 600, "0", 0},
                    Case{"WholeHdScreenOnFourCpus", nullptr, 4, 1920, 1080, "3", 3},
                    Case{"WholeUhdScreenOnFourCpus", nullptr, 4, 3840, 2160, "4", 4},
                    Case{"SaversWindowOnTwoCpus", nullptr, 2, 800, 600, "0", 0},
                    Case{"WholeHdScreenOnTwoCpus", nullptr, 2, 1920, 1080, "3", 3},
                    Case{"WholeHdScreenOnOneCpu", nullptr, 1, 1920, 1080, "0", 0},
                    Case{"TheUsersCount", "5", 0, 1920, 1080, "5", 5},
                    Case{"TheUsersOnOneCpu", "3", 1, 0, 0, "3", 3},
                    Case{"TheUsersOddValue", "many", 0, 0, 0, "many", -1}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.what); });

}  // namespace
