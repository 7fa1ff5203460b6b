// The full-screen saver driven into one fault a row, under X.Org's dummy
// driver so that the 800 x 600 switch really happens: whatever the fault, the
// screen comes back (the mode within 3 s, both grabs free), nothing in HOME is
// written, and an end by itself or by an end signal is exit code 0.
#include <gtest/gtest.h>
// After gtest: Xlib's macros would break its templates.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../support/saver_under_fault.h"

namespace {

class FullScreenFault;

struct FaultRow {
  const char* name;
  std::function<void(FullScreenFault&)> prepare;  // files and how it is started
  std::function<void(FullScreenFault&)> fault;    // once it runs, switched and grabbing
  bool exitsWithZero;                             // else a crash: any end will do
  int endsWithinMs;                               // from the fault's last step
  std::string message;                            // a line stderr holds once ("@" is the settings file), or ""
  const char* called = nullptr;                   // a component call that must have been recorded
};

void PrintTo(const FaultRow& row, std::ostream* out) { *out << row.name; }

class FullScreenFault : public SaverUnderFault, public testing::WithParamInterface<FaultRow> {
 public:
  FullScreenFault() : SaverUnderFault(Server::kXorg) {}
};

void Nothing(FullScreenFault&) {}
void Key(FullScreenFault& f) { f.Tap(XK_a); }
std::function<void(FullScreenFault&)> Signal(int number) {
  return [number](FullScreenFault& f) { kill(f.saver.pid(), number); };
}

// A close asks the password component at once: no grace delay.
std::function<void(FullScreenFault&)> Components(const char* situation) {
  return [situation](FullScreenFault& f) {
    f.WriteSettings("\"Password Delay\"=dword:00000000\r\n");
    f.UseComponents(situation);
  };
}

// The key makes the saver ask the component, which never answers; then the
// user (or the session) ends it.
void KeyIntoHangThenSigterm(FullScreenFault& f) {
  f.Tap(XK_a);
  EXPECT_TRUE(WaitUntil(3000, [&] { return ReadFileBytes(f.record).find("VerifyScreenSavePwd") != std::string::npos; }))
      << "the key did not reach the password component";
  EXPECT_TRUE(f.saver.Running()) << "the saver ended without the component's answer";
  kill(f.saver.pid(), SIGTERM);
}

void KillItsClient(FullScreenFault& f) {
  XKillClient(f.display, f.saverWindow);
  XSync(f.display, False);
}

// A second full-screen saver on the same display gives way at once, and the
// first keeps the screen.
void SecondSaver(FullScreenFault& f) {
  SaverLaunch launch = f.launch;
  launch.errPath = f.folder.path() + "/second-stderr.txt";
  launch.arguments = {"/s"};
  SaverProcess second;
  ASSERT_TRUE(second.Start(launch));
  EXPECT_TRUE(second.WaitEnd(2000)) << "the second saver still runs after 2 s";
  EXPECT_EQ(second.Describe(), "exited with 0");
  EXPECT_EQ(CountLines(ReadFileBytes(launch.errPath), "dralin: a full-screen saver already runs on this display"), 1)
      << ReadFileBytes(launch.errPath);
  second.Kill();
  // Whatever the second did to the screen has reached the first by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(f.saver.Running()) << "the first saver ended: " << f.saver.Describe();
  EXPECT_TRUE(GrabsHeldElsewhere(f.display)) << "the first saver lost its grabs";
  EXPECT_EQ(OriginMode(f.display), "800x600");
  f.Tap(XK_a);
}

// One key 20,000 components deep: 40 KB.
std::string DeepKeySettings() {
  std::string text = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER";
  for (int i = 0; i < 20000; ++i) text += "\\k";
  return text + "]\r\n\"Deep\"=dword:00000001\r\n";
}

std::vector<FaultRow> Rows() {
  const std::string notRegular = "dralin: the settings file @ is not a regular file; it is taken as missing";
  std::vector<FaultRow> rows = {
      {"MusicIsAFifo",
       [](FullScreenFault& f) {
         std::filesystem::create_directories(f.driveC + "/scrdata");
         ASSERT_EQ(mkfifo((f.driveC + "/scrdata/audio.mp3").c_str(), 0644), 0);
       },
       Key, true, 5000, ""},
      // With the trace on, so that the saver writes to descriptor 2 whatever
      // it holds now: the first file or socket it opened, if nothing is
      // reopened there.
      {"StderrClosed",
       [](FullScreenFault& f) {
         f.launch.errors = SaverLaunch::Errors::kClosed;
         f.launch.environment.push_back("DRALIN_TRACE=1");
       },
       Key, true, 5000, ""},
      {"AllStandardStreamsClosed",
       [](FullScreenFault& f) {
         f.launch.errors = SaverLaunch::Errors::kClosed;
         f.launch.closeInputAndOutput = true;
         f.launch.environment.push_back("DRALIN_TRACE=1");
       },
       Key, true, 5000, ""},
      {"StderrReaderGone",
       [](FullScreenFault& f) {
         f.launch.errors = SaverLaunch::Errors::kReaderGone;
         f.launch.environment.push_back("DRALIN_TRACE=1");
       },
       Key, true, 5000, ""},
      {"SettingsKeyTwentyThousandDeep", [](FullScreenFault& f) { f.WriteSettingsFile(DeepKeySettings()); }, Key, true,
       5000, ""},
      {"SettingsFileIsDevZero",
       [](FullScreenFault& f) {
         std::filesystem::remove(f.settings);
         std::filesystem::create_symlink("/dev/zero", f.settings);
       },
       Key, true, 5000, notRegular},
      {"SettingsFileIsAFifo",
       [](FullScreenFault& f) {
         std::filesystem::remove(f.settings);
         ASSERT_EQ(mkfifo(f.settings.c_str(), 0644), 0);
       },
       Key, true, 5000, notRegular},
      // The watchdog ends it 2 s after the signal: the budget leaves a loaded
      // machine room to schedule that.
      {"PasswordComponentHangsThenSigterm", Components("hang"), KeyIntoHangThenSigterm, true, 5000, "",
       "VerifyScreenSavePwd"},
      {"PasswordComponentCrashes", Components("crash"), Key, false, 5000, "", "VerifyScreenSavePwd"},
      {"WindowsClientKilled", Nothing, KillItsClient, true, 3000, connectionLost},
      {"SecondSaverOnTheSameDisplay", Nothing, SecondSaver, true, 5000, ""},
  };
  // Signals that kill (exit code not checked), then the end signals (exit code 0).
  using Signals = std::vector<std::pair<const char*, int>>;
  for (auto [name, number] : Signals{{"Sigsegv", SIGSEGV},
                                     {"Sigabrt", SIGABRT},
                                     {"Sigquit", SIGQUIT},
                                     {"Sigusr1", SIGUSR1},
                                     {"Sigalrm", SIGALRM},
                                     {"Sigkill", SIGKILL}})
    rows.push_back({name, Nothing, Signal(number), false, 3000, ""});
  for (auto [name, number] : Signals{{"Sigterm", SIGTERM}, {"Sigint", SIGINT}, {"Sighup", SIGHUP}})
    rows.push_back({name, Nothing, Signal(number), true, 3000, ""});
  return rows;
}

TEST_P(FullScreenFault, GivesTheScreenBack) {
  const FaultRow& row = GetParam();
  row.prepare(*this);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(StartFullScreen());
  ASSERT_TRUE(WaitUntil(2000, [&] { return OriginMode(display) == "800x600"; }))
      << "no switch to 800 x 600: the mode is " << OriginMode(display);
  EXPECT_TRUE(WaitUntil(1000, [&] { return GrabsHeldElsewhere(display); }))
      << "the saver does not hold the keyboard and the pointer";
  // Past its set-up: drawing frames.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  RememberItsChildren();

  row.fault(*this);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(saver.WaitEnd(row.endsWithinMs)) << "the saver still runs " << row.endsWithinMs << " ms after the fault";
  if (row.exitsWithZero) {
    EXPECT_EQ(saver.Describe(), "exited with 0");
  }
  ExpectScreenGivenBack();
  ExpectNoChildLeft();
  ExpectNothingWritten();
  if (!row.message.empty()) {
    std::string line = row.message;
    if (std::size_t at = line.find('@'); at != std::string::npos) line.replace(at, 1, settings);
    EXPECT_EQ(CountLines(Errors(), line), 1) << "stderr: " << Errors().substr(0, 2000);
  }
  if (row.called != nullptr) {
    EXPECT_NE(ReadFileBytes(record).find(row.called), std::string::npos) << "the component was not called";
  }
}

class FullScreenOnXorg : public SaverUnderFault {
 public:
  FullScreenOnXorg() : SaverUnderFault(Server::kXorg) {}
};

// The saver maps its first window before its set-up (the OpenGL context, the
// scene) is done, and a kill of its client can land anywhere in there: a try
// for each of a spread of delays after the server maps that window.
TEST_F(FullScreenOnXorg, WindowsClientKilledDuringTheSetUpEndsWithZero) {
  Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  for (int delay : {0, 2, 4, 6, 8, 10, 13, 16, 20, 25}) {
    if (HasFailure()) break;
    SCOPED_TRACE("killed " + std::to_string(delay) + " ms after the map");
    XSync(display, True);
    ASSERT_TRUE(Start({"/s"}));
    Window mapped = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (mapped == 0 && std::chrono::steady_clock::now() < deadline) {
      pollfd wait = {ConnectionNumber(display), POLLIN, 0};
      if (XPending(display) == 0 && poll(&wait, 1, 20) <= 0) continue;
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify) mapped = event.xmap.window;
    }
    ASSERT_NE(mapped, 0u) << "no window mapped within 5 s; the program " << saver.Describe();
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    XKillClient(display, mapped);
    XSync(display, False);
    ASSERT_TRUE(saver.WaitEnd(3000)) << "the saver still runs 3 s after its client was killed";
    EXPECT_EQ(saver.Describe(), "exited with 0") << "stderr: " << Errors().substr(0, 2000);
    EXPECT_EQ(CountLines(Errors(), connectionLost), 1) << "stderr: " << Errors().substr(0, 2000);
    ExpectScreenGivenBack();
  }
  ExpectNothingWritten();
}

INSTANTIATE_TEST_SUITE_P(Rows, FullScreenFault, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<FaultRow>& info) { return std::string(info.param.name); });

}  // namespace
