// The display guardian and the OpenGL set-up under faults, on the real program
// under X.Org's dummy driver: without a guardian the mode is never switched,
// with one it comes back whatever ends the saver (a kill of its process group,
// kill -9 with close_range missing, a guardian killed first), and a run whose
// library or context cannot be had ends in order. After every row the mode is
// back (or was never switched), both grabs are free within 3 s, no process of
// the saver's is left, and stderr says the true cause once. Another client's
// server grab holds the guardian off for as long as it lasts, never for good.
#include <gtest/gtest.h>
// After gtest: Xlib's macros would break its templates.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/saver_under_fault.h"

namespace {

class GuardianFault;

struct GuardianRow {
  const char* name;
  std::function<void(GuardianFault&)> prepare;  // limits and wrappers
  bool switches;                                // a guardian stands and the mode goes to 800 x 600
  std::function<void(GuardianFault&)> fault;    // once the saver's window shows
  int endsWithinMs;                             // from the fault's last step
  const char* exit;                             // what saver.Describe() says at the end, or nullptr
  std::string message;                          // a line stderr holds once, or ""
  std::string messageStart = "";                // else a line that starts so, once
  bool grabsChecked = true;                     // both grabs held before the fault
};

void PrintTo(const GuardianRow& row, std::ostream* out) { *out << row.name; }

// A program on PATH, by its full path (the launch execs without a search).
std::string Which(const char* name) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= folders.size();) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string candidate = folders.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

std::string ExeOf(pid_t pid) {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).string();
}

// How many lines of the text start so.
int CountLinesStarting(const std::string& text, const std::string& start) {
  int count = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    count += text.compare(at, start.size(), start) == 0 && end - at >= start.size() ? 1 : 0;
    at = end + 1;
  }
  return count;
}

// The processor time of a process in clock ticks (user and system), or -1.
long long CpuTicks(pid_t pid) {
  std::string stat = ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
  std::size_t at = stat.rfind(')');
  if (at == std::string::npos) return -1;
  // After the name: state, then fields 4 to 13; utime and stime are 14 and 15.
  std::istringstream fields(stat.substr(at + 2));
  std::string skip;
  for (int field = 3; field <= 13; ++field) fields >> skip;
  long long user = -1, system = -1;
  fields >> user >> system;
  return user < 0 || system < 0 ? -1 : user + system;
}

class GuardianFault : public SaverUnderFault, public testing::WithParamInterface<GuardianRow> {
 public:
  GuardianFault() : SaverUnderFault(Server::kXorg) {}

  // The program itself: the launched process, or its descendant under a wrapper.
  pid_t Saver() {
    std::string exe = std::filesystem::canonical(DRALIN_EXE).string();
    std::vector<pid_t> look = {saver.pid()};
    while (!look.empty()) {
      pid_t pid = look.back();
      look.pop_back();
      if (ExeOf(pid) == exe) return pid;
      for (const auto& [child, startTime] : ChildrenOf(pid)) look.push_back(child);
    }
    return -1;
  }
  // The saver's one child process, its guardian (0 when there is none), kept
  // for the check that nothing is left.
  pid_t Guardian() {
    pid_t program = Saver();
    if (program <= 0) return 0;
    std::vector<std::pair<pid_t, unsigned long long>> now = ChildrenOf(program);
    for (const auto& child : now)
      if (std::find(children.begin(), children.end(), child) == children.end()) children.push_back(child);
    return now.size() == 1 ? now.front().first : 0;
  }
  // The guardian holds its standard descriptors and its pipe, nothing else of
  // the saver's: above all not the X connection.
  void ExpectGuardianHoldsOnlyItsPipe(pid_t guardian) {
    std::set<std::string> held;
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(guardian) + "/fd", error)) {
      std::string name = fd.path().filename().string();
      if (name == "0" || name == "1" || name == "2") continue;
      held.insert(std::filesystem::read_symlink(fd.path(), error).string());
    }
    ASSERT_EQ(held.size(), 1u) << "the guardian holds " << held.size() << " descriptors besides 0, 1 and 2";
    EXPECT_EQ(held.begin()->rfind("pipe:", 0), 0u) << "the guardian holds " << *held.begin();
  }
  void UnderStrace(const std::vector<std::string>& injections) {
    std::string strace = Which("strace");
    ASSERT_FALSE(strace.empty()) << "strace is needed (scripts/install-deps.sh installs it)";
    // Only the calls injected into stop the program.
    std::string calls;
    for (const std::string& injection : injections)
      calls += (calls.empty() ? "" : ",") + injection.substr(0, injection.find(':'));
    launch.wrapper.insert(launch.wrapper.end(),
                          {strace, "-f", "--seccomp-bpf", "-qq", "-o", "/dev/null", "-e", "trace=" + calls});
    for (const std::string& injection : injections) {
      launch.wrapper.push_back("-e");
      launch.wrapper.push_back("inject=" + injection);
    }
  }
};

void Limit(GuardianFault& f, int resource, unsigned long value) { f.launch.limits.push_back({resource, value}); }
void Nothing(GuardianFault&) {}
void Key(GuardianFault& f) { f.Tap(XK_a); }
void Sigterm(GuardianFault& f) { kill(f.Saver(), SIGTERM); }
void KillTheSaver(GuardianFault& f) { kill(f.Saver(), SIGKILL); }

// The set-up's message box: Enter ends it.
void DismissTheError(GuardianFault& f) {
  Window box = f.WaitForWindow("Error", 5000);
  ASSERT_NE(box, 0u) << "no message box; the program " << f.saver.Describe();
  XSetInputFocus(f.display, box, RevertToParent, CurrentTime);
  XSync(f.display, False);
  f.Tap(XK_Return);
}

// The guardian killed: a new one stands within a second, and the saver's own
// kill -9 later is still undone.
void KillTheGuardianThenTheSaver(GuardianFault& f) {
  pid_t first = f.Guardian();
  ASSERT_GT(first, 0);
  kill(first, SIGKILL);
  pid_t second = 0;
  // It stands once it leads its own session, its descriptors closed.
  ASSERT_TRUE(WaitUntil(1500, [&] {
    return (second = f.Guardian()) > 0 && second != first && getsid(second) == second;
  })) << "no new guardian 1.5 s after the first was killed";
  f.ExpectGuardianHoldsOnlyItsPipe(second);
  EXPECT_TRUE(WaitUntil(
      1000, [&] { return CountLines(f.Errors(), "dralin: the display guardian ended; a new one was started") == 1; }))
      << "stderr: " << f.Errors().substr(0, 2000);
  EXPECT_EQ(OriginMode(f.display), "800x600");
  KillTheSaver(f);
}

// The guardian killed where no new one can be started: the saver puts the
// mode back at once and runs on.
void KillTheGuardianWhereNoneCanStart(GuardianFault& f) {
  pid_t first = f.Guardian();
  ASSERT_GT(first, 0);
  kill(first, SIGKILL);
  EXPECT_TRUE(WaitUntil(1500, [&] { return OriginMode(f.display) == f.modeBefore; }))
      << "the mode is " << OriginMode(f.display) << " 1.5 s after the guardian was killed";
  EXPECT_TRUE(f.saver.Running()) << "the saver ended: " << f.saver.Describe();
  EXPECT_TRUE(GrabsHeldElsewhere(f.display)) << "the saver let go of the keyboard or the pointer";
  Key(f);
}

// Another client that grabs the server, so that no one else is served until
// it lets go: a child process, whose end ends the grab. 0 when it cannot.
pid_t GrabTheServer(const std::string& displayName) {
  int ready[2];
  if (pipe(ready) != 0) return 0;
  pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    Display* d = XOpenDisplay(displayName.c_str());
    if (d == nullptr) _exit(1);
    XGrabServer(d);
    XSync(d, False);
    char byte = 1;
    if (write(ready[1], &byte, 1) != 1) _exit(1);
    for (;;) pause();
  }
  close(ready[1]);
  char byte = 0;
  bool held = child > 0 && read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  if (!held && child > 0) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  return held ? child : 0;
}
void EndTheGrab(pid_t grabber) {
  kill(grabber, SIGKILL);
  waitpid(grabber, nullptr, 0);
}

// The saver killed while another client holds the server for that long. The
// guardian waits it out without spinning; the mode comes back after it.
void KillTheSaverUnderAServerGrab(GuardianFault& f, int grabMs) {
  pid_t guardian = f.Guardian();
  ASSERT_GT(guardian, 0);
  pid_t grabber = GrabTheServer(f.server.display());
  ASSERT_GT(grabber, 0) << "the server could not be grabbed";
  KillTheSaver(f);
  ASSERT_TRUE(f.saver.WaitEnd(2000)) << "the saver outlives kill -9";
  long long ticksBefore = CpuTicks(guardian);
  std::this_thread::sleep_for(std::chrono::milliseconds(grabMs));
  long long ticksAfter = CpuTicks(guardian);
  EndTheGrab(grabber);
  ASSERT_GE(ticksAfter, 0) << "the guardian ended during the grab";
  // A tick is 10 ms: a guardian that polled would take far more.
  EXPECT_LE(ticksAfter - ticksBefore, 10) << "the guardian took " << ticksAfter - ticksBefore
                                          << " clock ticks during the grab";
}

const std::string noGuardian = "dralin: cannot start the display guardian (";
const std::string notSwitched = "); the display mode is not switched";

std::vector<GuardianRow> Rows() {
  return {
      // Root passes the limit; the launch drops the capabilities that let it.
      // The rasterizer's threads may not start either: the end signal, then
      // the watchdog, end that run.
      {"UlimitU1", [](GuardianFault& f) { Limit(f, RLIMIT_NPROC, 1); }, false, Sigterm, 4000, "exited with 0",
       noGuardian + "Resource temporarily unavailable" + notSwitched},
      {"UlimitN7", [](GuardianFault& f) { Limit(f, RLIMIT_NOFILE, 7); }, false, Key, 3000, "exited with 0",
       noGuardian + "Too many open files" + notSwitched},
      {"Pipe2Fails", [](GuardianFault& f) { f.UnderStrace({"pipe2:error=ENFILE"}); }, false, Key, 3000, "exited with 0",
       noGuardian + "Too many open files in system" + notSwitched},
      {"ForkFails", [](GuardianFault& f) { f.UnderStrace({"clone:error=EAGAIN"}); }, false, Key, 3000, "exited with 0",
       noGuardian + "Resource temporarily unavailable" + notSwitched},
      // Kernels before 5.9, sandboxes that refuse it: /proc/self/fd is read.
      {"CloseRangeMissingThenKill9", [](GuardianFault& f) { f.UnderStrace({"close_range:error=ENOSYS"}); }, true,
       KillTheSaver, 3000, nullptr, ""},
      {"CloseRangeRefusedThenKill9", [](GuardianFault& f) { f.UnderStrace({"close_range:error=EPERM"}); }, true,
       KillTheSaver, 3000, nullptr, ""},
      // Nor a /proc to list them: every number up to the limit is closed. In a
      // mount namespace of its own, with an empty /proc.
      {"CloseRangeMissingNoProcThenKill9",
       [](GuardianFault& f) {
         ASSERT_EQ(std::system("unshare -rm true"), 0) << "this row needs unshare -rm (user namespaces)";
         Limit(f, RLIMIT_NOFILE, 4096);
         f.launch.wrapper = {Which("unshare"), "-rm", "sh", "-c", "mount -t tmpfs none /proc && exec \"$@\"", "sh"};
         f.UnderStrace({"close_range:error=ENOSYS"});
       },
       true, KillTheSaver, 3000, nullptr, ""},
      // timeout puts the saver in a process group of its own and kills the group.
      {"KillOfTheProcessGroup",
       [](GuardianFault& f) {
         f.launch.wrapper = {Which("timeout"), "-s", "KILL", "3"};
       },
       true, Nothing, 4000, "killed by signal 9 (Killed)", ""},
      // Longer than any time-out the guardian might keep: it waits as long as
      // the server lives. The screen's check counts from the grab's end.
      {"Kill9UnderAServerGrabOf15s", Nothing, true, [](GuardianFault& f) { KillTheSaverUnderAServerGrab(f, 15000); },
       2000, nullptr, ""},
      {"Kill9OfTheGuardianThenOfTheSaver", [](GuardianFault&) {}, true, KillTheGuardianThenTheSaver, 3000, nullptr,
       "dralin: the display guardian ended; a new one was started"},
      {"GuardianKilledWhereNoneCanStart", [](GuardianFault& f) { f.UnderStrace({"clone:error=EAGAIN:when=2+"}); }, true,
       KillTheGuardianWhereNoneCanStart, 3000, "exited with 0",
       "dralin: the display guardian ended and no new one can be started (Resource temporarily unavailable); the "
       "display mode is put back"},
      // The OpenGL driver does not fit: no context, said in the set-up's box.
      {"UlimitV200000", [](GuardianFault& f) { Limit(f, RLIMIT_AS, 200000ul << 10); }, true, DismissTheError, 3000,
       "exited with 0", "dralin: Error: wglCreateContext() failed:  Cannot create a rendering context.", "", false},
      // The GL library cannot be opened: no window, the run ends by itself.
      {"UlimitN6", [](GuardianFault& f) { Limit(f, RLIMIT_NOFILE, 6); }, false, nullptr, 5000, "exited with 0", "",
       "dralin: cannot load the OpenGL library: "},
  };
}

TEST_P(GuardianFault, GivesTheScreenBack) {
  const GuardianRow& row = GetParam();
  row.prepare(*this);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(Start({"/s"}));
  if (row.fault != nullptr) {
    saverWindow = WaitForWindow("SaverWindow", 10000);
    ASSERT_NE(saverWindow, 0u) << "no saver window; the program " << saver.Describe()
                               << "; stderr: " << Errors().substr(0, 2000);
    if (row.switches) {
      ASSERT_TRUE(WaitUntil(3000, [&] { return OriginMode(display) == "800x600"; }))
          << "no switch to 800 x 600: the mode is " << OriginMode(display);
      pid_t guardian = Guardian();
      ASSERT_GT(guardian, 0) << "no guardian process";
      EXPECT_EQ(getsid(guardian), guardian) << "the guardian leads no session of its own";
      ExpectGuardianHoldsOnlyItsPipe(guardian);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      EXPECT_EQ(OriginMode(display), modeBefore) << "the mode was switched without a guardian";
      EXPECT_EQ(Guardian(), 0);
    }
    // A set-up that fails shows its box at once, and only the saver's own
    // pump retries a grab that failed (on a loaded machine the first try can
    // come before the window is viewable): the grabs are not checked there.
    if (row.grabsChecked) {
      EXPECT_TRUE(WaitUntil(2000, [&] { return GrabsHeldElsewhere(display); }))
          << "the saver does not hold the keyboard and the pointer";
    }
    row.fault(*this);
    ASSERT_FALSE(HasFatalFailure());
  }
  ASSERT_TRUE(saver.WaitEnd(row.endsWithinMs))
      << "the program still runs " << row.endsWithinMs << " ms after the fault";
  if (row.exit != nullptr) {
    EXPECT_EQ(saver.Describe(), row.exit) << "stderr: " << Errors().substr(0, 2000);
  }
  ExpectScreenGivenBack();
  ExpectNoChildLeft();
  if (!row.message.empty()) {
    EXPECT_EQ(CountLines(Errors(), row.message), 1) << "stderr: " << Errors().substr(0, 2000);
  }
  if (!row.messageStart.empty()) {
    EXPECT_EQ(CountLinesStarting(Errors(), row.messageStart), 1) << "stderr: " << Errors().substr(0, 2000);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, GuardianFault, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<GuardianRow>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The guardian waits for a grabbed server as long as the server lives, and
// not a moment longer: gone with the server, it ends.
class GuardianUnderAGrab : public GuardianFault {};

TEST_F(GuardianUnderAGrab, EndsWithTheServer) {
  ASSERT_TRUE(StartFullScreen());
  ASSERT_TRUE(WaitUntil(3000, [&] { return OriginMode(display) == "800x600"; }));
  pid_t guardian = Guardian();
  ASSERT_GT(guardian, 0) << "no guardian process";
  // Our own connection goes first: it would wait for the grab to close, and
  // Xlib ends a process whose server vanished.
  XCloseDisplay(display);
  display = nullptr;
  pid_t grabber = GrabTheServer(server.display());
  ASSERT_GT(grabber, 0) << "the server could not be grabbed";
  KillTheSaver(*this);
  ASSERT_TRUE(saver.WaitEnd(2000));
  std::this_thread::sleep_for(std::chrono::seconds(12));
  EXPECT_GE(CpuTicks(guardian), 0) << "the guardian ended while the server lived";
  server.Stop();
  EndTheGrab(grabber);
  ExpectNoChildLeft();
}

}  // namespace
