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

struct Case {
  const char* what;
  const char* users;  // LP_NUM_THREADS as the user left it, or null
  int cpus;           // CPUs the process may use; 0 for all it has
  const char* chosen;
  int threads;  // rasterizer threads then running; -1 when Mesa decides
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

class RasterizerThreadsTest : public testing::TestWithParam<Case> {};

TEST_P(RasterizerThreadsTest, ChosenForTheScreenAndGoneAfterIt) {
  const Case& c = GetParam();
  if (c.users != nullptr)
    setenv("LP_NUM_THREADS", c.users, 1);
  else
    unsetenv("LP_NUM_THREADS");
  if (c.cpus > 0) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    if (CPU_COUNT(&allowed) < c.cpus) GTEST_SKIP() << "fewer CPUs than " << c.cpus;
    cpu_set_t fewer;
    CPU_ZERO(&fewer);
    for (int cpu = 0, taken = 0; taken < c.cpus; ++cpu)
      if (CPU_ISSET(cpu, &allowed)) {
        CPU_SET(cpu, &fewer);
        ++taken;
      }
    ASSERT_EQ(sched_setaffinity(0, sizeof fewer, &fewer), 0);
  }

  auto* visual = static_cast<XVisualInfo*>(LayerGlVisual());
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
  GLXContext context = glXCreateContext(LayerDisplay(), visual, nullptr, True);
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
  glXDestroyContext(LayerDisplay(), context);
}

INSTANTIATE_TEST_SUITE_P(Cases, RasterizerThreadsTest,
                         testing::Values(Case{"UnsetOnFourCpus", nullptr, 4, "2", 2}, Case{"UnsetOnTwoCpus", nullptr, 2, "3", 3},
                                         Case{"UnsetOnOneCpu", nullptr, 1, "0", 0},
                                         Case{"TheUsersCount", "5", 0, "5", 5},
                                         Case{"TheUsersOnOneCpu", "3", 1, "3", 3},
                                         Case{"TheUsersOddValue", "many", 0, "many", -1}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.what); });

}  // namespace
