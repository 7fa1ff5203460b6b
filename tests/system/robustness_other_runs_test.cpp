// The runs other than a full-screen one end cleanly on the same faults: the
// credits dialog on the end signals and when its window or its connection is
// taken from it, a password change whose component never answers on SIGTERM,
// and a full-screen run whose X server dies.
#include <gtest/gtest.h>
// After gtest: Xlib's macros would break its templates.
#include <X11/Xlib.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../support/saver_under_fault.h"

namespace {

struct OtherRun {
  const char* name;
  std::vector<std::string> arguments;
  const char* components;  // a situation folder, or nullptr for none
  const char* window;      // waited for before the fault, or nullptr
  const char* called;      // a component call waited for before the fault, or nullptr
  std::function<void(SaverUnderFault&, Window)> fault;
  std::string message;  // a line stderr holds once, or ""
};

void PrintTo(const OtherRun& run, std::ostream* out) { *out << run.name; }

class OtherRunFault : public SaverUnderFault, public testing::WithParamInterface<OtherRun> {};

std::function<void(SaverUnderFault&, Window)> Signal(int number) {
  return [number](SaverUnderFault& f, Window) { kill(f.saver.pid(), number); };
}

const OtherRun rows[] = {
    {"DialogSigterm", {"/c"}, nullptr, "Credits", nullptr, Signal(SIGTERM), ""},
    {"DialogSigint", {"/c"}, nullptr, "Credits", nullptr, Signal(SIGINT), ""},
    {"DialogSighup", {"/c"}, nullptr, "Credits", nullptr, Signal(SIGHUP), ""},
    {"DialogWindowDestroyed",
     {"/c"},
     nullptr,
     "Credits",
     nullptr,
     [](SaverUnderFault& f, Window dialog) {
       XDestroyWindow(f.display, dialog);
       XSync(f.display, False);
     },
     ""},
    {"DialogsClientKilled",
     {"/c"},
     nullptr,
     "Credits",
     nullptr,
     [](SaverUnderFault& f, Window dialog) {
       XKillClient(f.display, dialog);
       XSync(f.display, False);
     },
     connectionLost},
    {"PasswordChangeHangsThenSigterm", {"/a"}, "hang", nullptr, "PwdChangePasswordA", Signal(SIGTERM), ""},
};

TEST_P(OtherRunFault, EndsWithZero) {
  const OtherRun& row = GetParam();
  if (row.components != nullptr) UseComponents(row.components);
  ASSERT_TRUE(Start(row.arguments));
  Window window = 0;
  if (row.window != nullptr) {
    window = WaitForWindow(row.window, 5000);
    ASSERT_NE(window, 0u) << "no window \"" << row.window << "\"; the program " << saver.Describe();
  }
  if (row.called != nullptr) {
    ASSERT_TRUE(WaitUntil(5000, [&] { return ReadFileBytes(record).find(row.called) != std::string::npos; }))
        << "the component was not called; the program " << saver.Describe();
    ASSERT_TRUE(saver.Running()) << "the program did not wait for the component: " << saver.Describe();
  }
  row.fault(*this, window);
  // A run stuck in a component ends by the watchdog, 2 s after the signal:
  // room beyond that for a loaded machine.
  ASSERT_TRUE(saver.WaitEnd(5000)) << "the program still runs 5 s after the fault";
  EXPECT_EQ(saver.Describe(), "exited with 0");
  if (!row.message.empty()) {
    EXPECT_EQ(CountLines(Errors(), row.message), 1) << "stderr: " << Errors().substr(0, 2000);
  }
  ExpectScreenGivenBack();
  ExpectNothingWritten();
}

INSTANTIATE_TEST_SUITE_P(Rows, OtherRunFault, testing::ValuesIn(rows),
                         [](const testing::TestParamInfo<OtherRun>& info) { return std::string(info.param.name); });

// The test's own server for this one: it is killed under the saver.
class ServerLoss : public SaverUnderFault {};

TEST_F(ServerLoss, TheFullScreenSaverEndsWithZeroWhenItsServerDies) {
  ASSERT_TRUE(StartFullScreen());
  // Past its set-up: drawing frames.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The test's own connection goes first, so that the loss ends only the saver's.
  XCloseDisplay(display);
  display = nullptr;
  kill(server.pid(), SIGKILL);
  ASSERT_TRUE(saver.WaitEnd(1500)) << "the saver still runs 1.5 s after its server died";
  EXPECT_EQ(saver.Describe(), "exited with 0");
  EXPECT_EQ(CountLines(Errors(), connectionLost), 1) << "stderr: " << Errors().substr(0, 2000);
  ExpectNothingWritten();
}

}  // namespace
