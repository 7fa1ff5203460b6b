// The XScreenSaver display mode (hack/) as the daemon runs it: the real hack
// and the real saver in an installed tree of their own, under a private Xvfb,
// on windows this test makes.
#include <gtest/gtest.h>
// After gtest: Xlib's macros would break its templates.
#include <X11/Xlib.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "../support/run_program.h"
#include "../support/screen_checks.h"
#include "../support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The form with 0x, as in 0x400001. std::to_string gives the decimal form of the same id, so the
// tests can offer the hack both.
std::string Hex(Window id) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", id);
  return text;
}

// The link is read with an error code, so a process already gone gives "" and fails the caller's
// comparison instead of throwing.
std::string ProcessExe(pid_t pid) {
  std::error_code error;
  fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  return error ? "" : exe.string();
}

// Its arguments joined with spaces.
std::string ProcessArguments(pid_t pid) {
  // The kernel ends each argument with a NUL. The trailing ones go first, or the last would become
  // a space: "dralin\0/p\0" followed by "42\0" comes back as "dralin /p 42".
  std::string bytes = ReadFileBytes("/proc/" + std::to_string(pid) + "/cmdline");
  while (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
  for (char& c : bytes)
    if (c == '\0') c = ' ';
  return bytes;
}

// Any program run in the background as the daemon runs a hack: stderr to a
// file, the environment changed as RunProgram's is.
class Background {
 public:
  // Only the parent returns from here at once. pid_ is then the child's, or -1 when fork failed,
  // which the caller has to check.
  Background(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
             const std::string& errPath) {
    pid_ = fork();
    if (pid_ != 0) return;
    // The death signal stays set across exec, so it still holds once the hack has become the
    // saver: should the test die before its destructors run, no saver is left behind.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Truncated at each start, since the runs of one test share the path: what a failure prints
    // comes from its own run.
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    int quiet = open("/dev/null", O_RDWR);
    dup2(quiet, 0);
    dup2(quiet, 1);
    ApplyEnvironment(environment);
    ExecProgram(argv.at(0), std::vector<std::string>(argv.begin() + 1, argv.end()));
  }
  // Covers the early returns of a failed ASSERT. Once ended_ is set the child has been reaped and
  // its pid may belong to another process, so it must not be signalled then.
  ~Background() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // A copy would kill and reap the same pid a second time.
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  pid_t pid() const { return pid_; }
  // The one place that reaps the child while the test runs. ended_ is looked at first because a
  // second waitpid on a reaped child fails and would read as "not ended". status_ means something
  // only after this has returned true.
  bool WaitEnd(int ms) {
    return WaitUntil(ms, [&] { return ended_ || (ended_ = waitpid(pid_, &status_, WNOHANG) == pid_); });
  }
  // Polls rather than reports a stored state, so it can reap the child. It relies on WaitUntil
  // trying its condition at least once with 0 ms.
  bool Running() { return !WaitEnd(0); }
  // Running() has to come first, as it is what fills status_. waitpid is not asked for stopped
  // children, so an end that is no exit is a signal.
  std::string Describe() {
    if (Running()) return "still running";
    if (WIFEXITED(status_)) return "exited with " + std::to_string(WEXITSTATUS(status_));
    return "killed by signal " + std::to_string(WTERMSIG(status_));
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = 0;
};

// Builds the installed tree and two mapped windows for each test, then closes the connection,
// which destroys the windows. ExpectPreview holds the checks shared by the tests in which the
// saver must come up.
class XScreenSaverHackTest : public testing::Test {
 protected:
  void SetUp() override {
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    TolerateXErrors();
    // As installed: libexec/xscreensaver/dralin and bin/dralin.
    fs::create_directories(tree + "/libexec/xscreensaver");
    fs::create_directories(tree + "/bin");
    // Copies in the installed layout, because the hack looks for ../../bin/dralin from its own
    // folder: from tree/libexec/xscreensaver that is tree/bin/dralin.
    fs::copy_file(DRALIN_HACK_EXE, hack);
    fs::copy_file(DRALIN_EXE, saver);
    fs::create_directories(folder.path() + "/drive_c");
    target = MakeWindow();
    other = MakeWindow();
  }
  // Runs even when SetUp failed at its ASSERT, hence the null check.
  void TearDown() override {
    if (display != nullptr) XCloseDisplay(display);
  }

  Window MakeWindow() {
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 320, 240, 0, 0, 0);
    XMapWindow(display, window);
    // Requests wait in Xlib's buffer. Without this round trip the hack, a client of its own, could
    // look for the window before the server has made it.
    XSync(display, False);
    return window;
  }

  std::vector<std::string> Environment(const std::vector<std::string>& more) const {
    std::vector<std::string> environment = {"DRALIN_REGISTRY=" + folder.path() + "/none.reg",
                                            "DRALIN_DRIVE_C=" + folder.path() + "/drive_c",
                                            "DRALIN_TRACE=", "XSCREENSAVER_WINDOW="};
    // The case's own entries go last, since they have to prevail over the defaults above:
    // XSCREENSAVER_WINDOW= followed by XSCREENSAVER_WINDOW=0x400001 must leave the latter.
    environment.insert(environment.end(), more.begin(), more.end());
    return environment;
  }

  // Runs the hack as the daemon would and requires that it became the saver,
  // drawing on that window (with that NAME=value in its environment, when
  // given), and that SIGTERM ends it with 0 within 2 s.
  void ExpectPreview(const std::string& program, const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment, Window window, const std::string& saverPath,
                     const std::string& saverVariable = "") {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string errPath = folder.path() + "/stderr.txt";
    Background process(argv, Environment(environment), errPath);
    ASSERT_GT(process.pid(), 0);
    // An early death also ends the wait, so a failing hack does not cost the full 10 s. That is
    // why Running() is asked again below.
    bool shown =
        WaitUntil(10000, [&] { return FindNamedWindow(display, window, "SaverWindow") != 0 || !process.Running(); });
    ASSERT_TRUE(shown && process.Running()) << process.Describe() << ": " << ReadFileBytes(errPath);
    // The same process, now the saver: the daemon's signals reach it.
    EXPECT_EQ(ProcessExe(process.pid()), fs::canonical(saverPath).string());
    // The id is expected in decimal however it was given: 0x400001 must arrive as 4194305.
    EXPECT_EQ(ProcessArguments(process.pid()), "dralin /p " + std::to_string(window));
    if (!saverVariable.empty()) {
      // This shows the environment as it was at exec, so what the hack handed over. Entries are
      // separated by NULs; the one put in front lets the first entry match too, and matching NUL
      // to NUL keeps SDL_AUDIODRIVER=dummy from matching a longer name or value.
      std::string variables = ReadFileBytes("/proc/" + std::to_string(process.pid()) + "/environ");
      EXPECT_NE((std::string(1, '\0') + variables).find(std::string(1, '\0') + saverVariable + '\0'), std::string::npos)
          << saverVariable;
    }
    kill(process.pid(), SIGTERM);
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(process.WaitEnd(2000)) << "still running 2 s after SIGTERM";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // A saver that merely died of the signal would read "killed by signal 15".
    EXPECT_EQ(process.Describe(), "exited with 0");
  }

  Display* display = nullptr;
  TempFolder folder;
  // Members are initialized in the order of declaration: folder must stay before tree, and tree
  // before hack and saver.
  std::string tree = folder.path() + "/tree";
  std::string hack = tree + "/libexec/xscreensaver/dralin";
  std::string saver = tree + "/bin/dralin";
  Window target = 0, other = 0;
};

TEST_F(XScreenSaverHackTest, RunsThePreviewOnTheWindowItIsGiven) {
  // Not null here: SetUp has already opened the display that this variable names.
  std::string displayName = getenv("DISPLAY");
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    bool onRoot;
  } cases[] = {
      {"hexadecimal id", {"--window-id", Hex(target)}, {}, false},
      {"decimal id, one dash", {"-window-id", std::to_string(target)}, {}, false},
      {"$XSCREENSAVER_WINDOW in hexadecimal", {}, {"XSCREENSAVER_WINDOW=" + Hex(target)}, false},
      {"the daemon's way, with its common options",
       {"-root", "-install", "--visual", "default", "-fps"},
       {"XSCREENSAVER_WINDOW=" + std::to_string(target)},
       false},
      {"--window-id before $XSCREENSAVER_WINDOW",
       {"--window-id", Hex(target)},
       {"XSCREENSAVER_WINDOW=" + Hex(other)},
       false},
      {"--display in place of $DISPLAY", {"--display", displayName, "--window-id", Hex(target)}, {"DISPLAY="}, false},
      {"--root alone: the root window", {"--root"}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A failed ASSERT in ExpectPreview returns from that function only, so the remaining cases
    // still run.
    ExpectPreview(hack, c.arguments, c.environment, c.onRoot ? DefaultRootWindow(display) : target, saver);
  }
}

TEST_F(XScreenSaverHackTest, WhatItCannotUseEndsItWithOneLineAndCodeOne) {
  // An id that is well formed but names nothing. The XSync below makes sure the server has
  // destroyed the window before the hack asks for it.
  Window gone = MakeWindow();
  XDestroyWindow(display, gone);
  XSync(display, False);
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::string said;
  } cases[] = {
      {{"--window-id", "0x12zz"}, {}, "cannot read the window id \"0x12zz\""},
      {{"--window-id", "window"}, {}, "cannot read the window id"},
      {{"--window-id", "-5"}, {}, "cannot read the window id"},
      {{"--window-id", " 42"}, {}, "cannot read the window id"},
      {{"--window-id", "0x"}, {}, "cannot read the window id"},
      {{"--window-id", "0"}, {}, "cannot read the window id"},
      {{"--window-id", "0x0"}, {}, "cannot read the window id"},
      // Beyond an X resource id's 29 bits, and beyond 64.
      {{"--window-id", "0x20000000"}, {}, "cannot read the window id"},
      {{"--window-id", "99999999999999999999999"}, {}, "cannot read the window id"},
      {{"--root"}, {"XSCREENSAVER_WINDOW=0x6001e5q"}, "cannot read the window id \"0x6001e5q\""},
      {{}, {}, "no window to draw on"},
      {{"--window-id", Hex(gone)}, {}, "there is no window " + Hex(gone)},
      {{}, {"XSCREENSAVER_WINDOW=" + std::to_string(gone)}, "there is no window"},
      {{"--window-id"}, {}, "--window-id needs a value"},
      {{"--window", "--window-id", Hex(target)}, {}, "unknown option \"--window\""},
      {{"/p", Hex(target)}, {}, "unexpected argument \"/p\""},
      {{"--root"}, {"DISPLAY=:9999"}, "cannot open the X display \":9999\""},
  };
  for (const Case& c : cases) {
    std::string what;
    for (const std::string& a : c.arguments) what += a + " ";
    for (const std::string& e : c.environment) what += "[" + e + "] ";
    SCOPED_TRACE(what);
    std::vector<std::string> argv = {hack};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    ProgramResult result = RunProgram(argv, Environment(c.environment));
    // The saver always ends with 0: 1 means the hack never became it.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    std::vector<std::string> lines = SplitLines(result.err);
    // Guards lines[0] below. Failing here leaves the test, so later cases do not run.
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_EQ(lines[0].rfind("dralin: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(c.said), std::string::npos) << lines[0];
  }
}

TEST_F(XScreenSaverHackTest, FindsTheSaverOnPathButNeverItself) {
  // No ../../bin/dralin beside this copy, and its own folder first on PATH,
  // as the daemon puts the hacks' folder first.
  std::string alone = folder.path() + "/alone";
  fs::create_directories(alone);
  fs::copy_file(hack, alone + "/dralin");
  // The copy meets itself first on PATH. Running that one would only start the search again, so it
  // must pass on to tree/bin, which the check of the process's executable proves.
  ExpectPreview(alone + "/dralin", {"--window-id", Hex(target)}, {"PATH=" + alone + ":" + tree + "/bin"}, target,
                saver);

  ProgramResult result =
      RunProgram({alone + "/dralin", "--window-id", Hex(target)}, Environment({"PATH=" + alone + ":/nonexistent"}));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(SplitLines(result.err), std::vector<std::string>{"dralin: cannot find the saver: no ../../bin/dralin "
                                                             "beside this program, none on PATH"});
}

TEST_F(XScreenSaverHackTest, HelpSaysHowToRunItAndWhereTheSaverIs) {
  for (const char* option : {"--help", "-help"}) {
    // No window is given and $XSCREENSAVER_WINDOW is emptied, so help has to be answered before a
    // window is demanded.
    ProgramResult result = RunProgram({hack, option}, Environment({}));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    for (const char* text :
         {"Usage: dralin", "--window-id ID", "--root", "$XSCREENSAVER_WINDOW", "../../bin/dralin", "on PATH"})
      EXPECT_NE(result.out.find(text), std::string::npos) << text;
  }
}

// The settings file, as XScreenSaver's own are: an OpenGL mode, the updater,
// and settings whose arguments the hack takes; it names the hack by its
// installed file name. "Mute the music" reaches the saver as SDL's dummy driver.
TEST_F(XScreenSaverHackTest, SettingsFileRunsTheHack) {
  std::string xml = ReadFileBytes(DRALIN_HACK_XML);
  EXPECT_NE(xml.find("<screensaver name=\"dralin\" _label=\"DRALIN\" gl=\"yes\">"), std::string::npos);
  EXPECT_NE(xml.find("<xscreensaver-updater />"), std::string::npos);
  std::vector<std::string> arguments;
  // Matches only a command whose single attribute is arg. Whole lists are compared below, so an
  // added command or switch of this form fails the test until it is covered here.
  std::regex command("<command\\s+arg=\"([^\"]*)\"\\s*/>");
  for (std::sregex_iterator i(xml.begin(), xml.end(), command), end; i != end; ++i) arguments.push_back((*i)[1]);
  EXPECT_EQ(arguments, std::vector<std::string>{"--root"});
  std::vector<std::string> settings;
  // Needs id as the first attribute and arg-set later in the same tag, which [^>]* does not leave.
  std::regex setting("<boolean\\s+id=\"([^\"]*)\"[^>]*arg-set=\"([^\"]*)\"");
  for (std::sregex_iterator i(xml.begin(), xml.end(), setting), end; i != end; ++i)
    settings.push_back(std::string((*i)[1]) + " " + std::string((*i)[2]));
  EXPECT_EQ(settings, std::vector<std::string>{"mute --mute"});
  // Runs with the arguments just read from the file. Despite --root, the window in the environment
  // must win.
  ExpectPreview(hack, arguments, {"XSCREENSAVER_WINDOW=" + Hex(target)}, target, saver);
  // SDL_AUDIODRIVER is emptied first, so the "dummy" found in the saver's environment can only
  // come from --mute, not from the environment the tests run in.
  ExpectPreview(hack, {"--root", "--mute"}, {"XSCREENSAVER_WINDOW=" + Hex(target), "SDL_AUDIODRIVER="}, target, saver,
                "SDL_AUDIODRIVER=dummy");
}

}  // namespace
