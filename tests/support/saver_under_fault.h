// A fixture for the tests that drive the real program into a fault and check
// that it gives the screen back. Each test has an X server of its own (Xvfb,
// or X.Org's dummy driver where a real mode switch must happen) and a HOME of
// its own with the settings file and drive C at their usual places in it, so
// that "nothing written" can be seen.
#pragma once

#include <gtest/gtest.h>
// After gtest: Xlib's macros would break its templates.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "private_server.h"
#include "saver_process.h"
#include "screen_checks.h"
#include "temp_folder.h"

const char* const connectionLost = "dralin: the connection to the X display was lost";

// How many lines of the text are exactly that line.
inline int CountLines(const std::string& text, const std::string& line) {
  int count = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    count += text.compare(start, end - start, line) == 0 ? 1 : 0;
    start = end + 1;
  }
  return count;
}

class SaverUnderFault : public testing::Test {
 public:
  enum class Server { kXvfb, kXorg };
  explicit SaverUnderFault(Server kind = Server::kXvfb) : kind_(kind) {}

  void SetUp() override {
    TolerateXErrors();
    bool started = kind_ == Server::kXorg ? server.StartXorg(DRALIN_XORG_CONF) : server.StartXvfb("1024x768x24");
    ASSERT_TRUE(started) << server.error();
    display = XOpenDisplay(server.display().c_str());
    ASSERT_NE(display, nullptr);
    modeBefore = OriginMode(display);
    std::filesystem::create_directories(driveC);
    std::filesystem::create_directories(std::filesystem::path(settings).parent_path());
    WriteSettings("\"Mouse Threshold\"=dword:00000032\r\n");
    launch.errPath = errPath;
    launch.environment = {"DISPLAY=" + server.display(),
                          "HOME=" + home,
                          "DRALIN_REGISTRY=" + settings,
                          "DRALIN_DRIVE_C=" + driveC,
                          "XDG_CONFIG_HOME=",
                          "XDG_DATA_HOME=",
                          "DRALIN_TRACE=",
                          "DRALIN_TEST_RECORD=" + record};
    UseComponents("empty");
  }
  void TearDown() override {
    saver.Kill();
    if (display != nullptr) XCloseDisplay(display);
    display = nullptr;
    server.Stop();
  }

  // The settings file: the header, the saver's key and these lines.
  void WriteSettings(const std::string& lines) {
    WriteSettingsFile(
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Screen Savers]\r\n" +
        lines);
  }
  void WriteSettingsFile(const std::string& bytes) { std::ofstream(settings, std::ios::binary) << bytes; }
  // The password components of that situation folder (tests/CMakeLists.txt).
  void UseComponents(const std::string& situation) {
    launch.environment.push_back("DRALIN_COMPONENTS=" DRALIN_TEST_COMPONENTS "/" + situation);
  }

  // Starts the program as launch says, with these arguments, once HOME is as
  // the test wants it.
  bool Start(const std::vector<std::string>& arguments) {
    homeBefore = Snapshot();
    launch.arguments = arguments;
    return saver.Start(launch);
  }
  // Starts the full-screen saver and waits for its window.
  testing::AssertionResult StartFullScreen() {
    if (!Start({"/s"})) return testing::AssertionFailure() << "could not start the program";
    saverWindow = WaitForWindow("SaverWindow", 5000);
    if (saverWindow != 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "no saver window within 5 s; the program " << saver.Describe()
                                       << "; stderr: " << Errors().substr(0, 2000);
  }
  Window WaitForWindow(const std::string& name, int ms) {
    Window found = 0;
    WaitUntil(ms, [&] {
      found = FindNamedWindow(display, DefaultRootWindow(display), name);
      return found != 0 || !saver.Running();
    });
    return found;
  }

  void Tap(KeySym sym) {
    KeyCode code = XKeysymToKeycode(display, sym);
    XTestFakeKeyEvent(display, code, True, 0);
    XTestFakeKeyEvent(display, code, False, 0);
    XSync(display, False);
  }
  std::string Errors() const { return ReadFileBytes(errPath); }

  // Every row's end: the mode as before and both grabs free within 3 s.
  void ExpectScreenGivenBack() {
    bool back = WaitUntil(3000, [&] { return OriginMode(display) == modeBefore && GrabsFree(display); });
    EXPECT_TRUE(back) << "3 s after the end the mode is " << OriginMode(display) << " (was " << modeBefore << ")"
                      << (GrabsFree(display) ? "" : " and the keyboard or the pointer is still grabbed");
  }
  // The processes the saver started (its display guardian) end with it.
  void RememberItsChildren() { children = saver.Children(); }
  void ExpectNoChildLeft() {
    for (const auto& [pid, startTime] : children)
      EXPECT_TRUE(WaitUntil(2000, [&, pid = pid, startTime = startTime] { return ProcessGone(pid, startTime); }))
          << "process " << pid << ", started by the saver, still runs 2 s after the check of the screen";
  }
  void ExpectNothingWritten() { EXPECT_EQ(Snapshot(), homeBefore) << "the program changed its HOME"; }

  // Every entry below HOME: its type, and a regular file's size and hash or a
  // link's target. Opens nothing but regular files (a FIFO would block).
  std::string Snapshot() const {
    std::map<std::string, std::string> entries;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(home, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      const std::filesystem::path& path = it->path();
      std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
      std::string what;
      switch (status.type()) {
        case std::filesystem::file_type::regular: {
          std::string bytes = ReadFileBytes(path.string());
          what = "file of " + std::to_string(bytes.size()) + " bytes, hash " +
                 std::to_string(std::hash<std::string>()(bytes));
          break;
        }
        case std::filesystem::file_type::directory: what = "folder"; break;
        case std::filesystem::file_type::symlink:
          what = "link to " + std::filesystem::read_symlink(path, error).string();
          break;
        case std::filesystem::file_type::fifo: what = "fifo"; break;
        default: what = "other"; break;
      }
      entries[std::filesystem::relative(path, home).string()] = what;
    }
    std::string text;
    for (const auto& [path, what] : entries) text += path + ": " + what + "\n";
    return text;
  }

  PrivateServer server;
  Display* display = nullptr;
  TempFolder folder;
  std::string home = folder.path() + "/home";
  std::string settings = home + "/.config/dralin/user.reg";
  std::string driveC = home + "/.local/share/dralin/drive_c";
  std::string record = folder.path() + "/calls.txt";
  std::string errPath = folder.path() + "/stderr.txt";
  SaverLaunch launch;
  SaverProcess saver;
  Window saverWindow = 0;
  std::string modeBefore;
  std::string homeBefore;
  std::vector<std::pair<pid_t, unsigned long long>> children;

 private:
  Server kind_;
};
