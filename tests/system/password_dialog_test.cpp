// The real saver, full screen under a private Xvfb, with a password verifier
// that asks through the layer's dialogs from its own resources: one check for
// one key, the dialog above the saver, the typed text reaching the verifier by
// the keyboard and never the trace, and no other process of the user reading
// the process while it asks. Then the real PASSWORD.CPL, whose trace must not
// follow what is typed, and MPR.DLL's dialog when fontconfig fails.
#include <gtest/gtest.h>
// After gtest: Xlib's macros would break its templates.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "../../components/password_store.h"
#include "../support/program_under_x.h"
#include "../support/run_program.h"
#include "../support/temp_folder.h"
#include "../support/trace.h"

namespace {

class PasswordDialogTest : public ProgramUnderX {
 protected:
  void StartSaver() {
    Start({"/s"}, {"DRALIN_REGISTRY=" + registry, "DRALIN_COMPONENTS=" DRALIN_TEST_COMPONENTS "/dialog",
                   "DRALIN_TEST_RECORD=" + record, "DRALIN_TRACE=1"});
  }
  // The verifier's dialog, once it has the keyboard.
  Window AskingDialog(int ms = 5000) {
    for (int waited = 0; waited <= ms; waited += 20) {
      Window focus = 0;
      int revert = 0;
      XGetInputFocus(display, &focus, &revert);
      char* name = nullptr;
      bool asking = focus > PointerRoot && XFetchName(display, focus, &name) && name != nullptr &&
                    std::string(name) == "Test Password";
      if (name != nullptr) XFree(name);
      if (asking) return focus;
      Pause(20);
    }
    return 0;
  }
  void Type(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) Tap(static_cast<KeySym>(*p));
  }
  // As Start, in a child that takes a limit of open files (with files > 0);
  // with probed, one that another process of its user may trace: run by root,
  // it first becomes uid 65534 (root may trace anything), and under Yama's
  // relational rule it lets any process try (the kernel's other checks stay).
  void StartChanged(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                    bool probed, rlim_t files = 0) {
    child = fork();
    if (child == 0) {
      int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(err, 2);
      close(err);
      // Nothing of the test's own: the limit counts the program's descriptors only.
      close_range(3, ~0u, 0);
      for (const std::string& entry : environment) putenv(const_cast<char*>(entry.c_str()));
      if (probed && getuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0))
        _exit(126);
      // Fails with EINVAL where there is no Yama, which then has no rule to lift.
      if (probed) prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
      rlimit limit = {files, files};
      if (files > 0 && setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
      ExecProgram(DRALIN_EXE, arguments);
    }
  }
  std::vector<std::string> Recorded() { return SplitLines(ReadFileBytes(record)); }

  static constexpr uid_t nobody = 65534;
  std::string record = folder.path() + "/record.txt";
  std::string registry = folder.Write(
      "user.reg",
      "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Screen Savers]\r\n"
      "\"Password Delay\"=dword:00000000\r\n");
};

TEST_F(PasswordDialogTest, OneCheckForOneKeyAndTheTypedTextNeverTraced) {
  StartSaver();
  Window root = DefaultRootWindow(display);
  Window saver = FindWindowNamed(root, "SaverWindow");
  ASSERT_NE(saver, 0u);
  Pause(300);
  Tap(XK_a);
  Window dialog = AskingDialog();
  ASSERT_NE(dialog, 0u);

  // Owned by the saver's window, and DS_CENTER: centred on the saver's monitor,
  // the 1024 x 768 screen (Xvfb has no 800 x 600 mode, so the saver's 800 x 600
  // window is at its corner), inside the saver, and the top of the screen's stack.
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(display, dialog, &a));
  EXPECT_NEAR(a.x + a.width / 2, 512, 1);
  EXPECT_NEAR(a.y + a.height / 2, 384, 1);
  EXPECT_LE(a.x + a.width, 800);
  EXPECT_LE(a.y + a.height, 600);
  Window rootReturn, parent, *children = nullptr;
  unsigned count = 0;
  ASSERT_TRUE(XQueryTree(display, root, &rootReturn, &parent, &children, &count));
  ASSERT_GT(count, 0u);
  EXPECT_EQ(children[count - 1], dialog);
  XFree(children);

  // Cancelled: refused, the saver runs on and asks nothing more for that key.
  Type("kjh");
  Tap(XK_Escape);
  EXPECT_EQ(WaitExit(800), -1);
  EXPECT_EQ(AskingDialog(0), 0u);
  std::vector<std::string> recorded = Recorded();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0], "VerifyScreenSavePwd " + std::to_string(saver) + " own-instance=1 result=2");

  // A wrong password keeps the dialog with a new prompt; the right one ends the saver.
  Tap(XK_a);
  ASSERT_NE(AskingDialog(), 0u);
  Type("wqz");
  Tap(XK_Return);
  Type("qzx");
  Tap(XK_Return);
  EXPECT_EQ(WaitExit(5000), 0);
  EXPECT_EQ(Recorded(), (std::vector<std::string>{
                            recorded[0], "text \"wqz\"", "prompt \"The password is incorrect.\"", "text \"qzx\"",
                            "VerifyScreenSavePwd " + std::to_string(saver) + " own-instance=1 result=1"}));

  std::string err = ReadFileBytes(errPath);
  for (const char* typed : {"kjh", "wqz", "qzx"}) EXPECT_EQ(err.find(typed), std::string::npos) << typed;
  int reads = 0;
  for (const TraceCall& call : ParseTrace(err)) {
    if (call.name != "GetDlgItemTextA" || call.arguments.find(", 102,") == std::string::npos) continue;
    ++reads;
    EXPECT_EQ(call.result, "***");
    EXPECT_EQ(call.details, std::vector<std::string>{"\"***\""});
  }
  EXPECT_EQ(reads, 2);
  EXPECT_NE(err.find(", 102, \"***\") = 1"), std::string::npos) << "the verifier's clearing of the edit";
  EXPECT_NE(err.find(", 101, \"The password is incorrect.\") = 1"), std::string::npos);
}

}  // namespace

namespace {

// The user the probed saver runs as: nobody when the test runs as root, else
// the test's own user, whose other processes have no CAP_SYS_PTRACE.
uid_t ProbedUser() { return getuid() == 0 ? 65534 : getuid(); }

// What another process of the probed saver's user may do to a process: trace
// it, open its memory; and whom /proc says its memory belongs to.
struct Access {
  bool traced = false, memoryOpened = false;
  uid_t owner = 0;
  bool operator==(const Access&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Access& a) {
  return out << "{traced " << a.traced << ", memory " << a.memoryOpened << ", owner " << a.owner << "}";
}
Access AccessTo(pid_t pid) {
  Access access;
  std::string proc = "/proc/" + std::to_string(pid);
  struct stat status = {};
  if (stat((proc + "/mem").c_str(), &status) == 0) access.owner = status.st_uid;
  pid_t prober = fork();
  if (prober == 0) {
    if (getuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
    // PTRACE_SEIZE leaves the process running; the prober's exit detaches it.
    int seen = ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) == 0 ? 1 : 0;
    if (open((proc + "/mem").c_str(), O_RDONLY) >= 0) seen |= 2;
    _exit(seen);
  }
  int result = 0;
  waitpid(prober, &result, 0);
  int seen = WIFEXITED(result) ? WEXITSTATUS(result) : 100;
  EXPECT_NE(seen, 100) << "the prober could not become uid 65534";
  access.traced = seen != 100 && (seen & 1) != 0;
  access.memoryOpened = seen != 100 && (seen & 2) != 0;
  return access;
}

TEST_F(PasswordDialogTest, NoOtherProcessOfTheUserReadsItWhileAPasswordCanBeTyped) {
  // Run by root, the saver runs as uid 65534, whose settings file it must be
  // (one it cannot write gives the defaults, a password delay of 15 s); a
  // normal user's saver has the test's folder of its own already.
  if (getuid() == 0) {
    ASSERT_EQ(chown(folder.path().c_str(), nobody, nobody), 0);
    ASSERT_EQ(chown(registry.c_str(), nobody, nobody), 0);
  }
  StartChanged({"/s"},
               {"DRALIN_REGISTRY=" + registry, "DRALIN_COMPONENTS=" DRALIN_TEST_COMPONENTS "/dialog",
                "DRALIN_TEST_RECORD=/dev/null"},
               true);
  ASSERT_NE(FindWindowNamed(DefaultRootWindow(display), "SaverWindow"), 0u) << ReadFileBytes(errPath);
  Pause(300);
  const Access open = {true, true, ProbedUser()}, closed = {false, false, 0};
  EXPECT_EQ(AccessTo(child), open) << "before the dialog";

  Tap(XK_a);
  ASSERT_NE(AskingDialog(), 0u) << ReadFileBytes(errPath);
  EXPECT_EQ(AccessTo(child), closed) << "while it asks";
  Type("kjh");
  EXPECT_EQ(AccessTo(child), closed) << "with a password typed";

  // Cancelled: the saver runs on, as open as before.
  Tap(XK_Escape);
  Access after;
  // The owner is read before the probe: both must have seen the end of the dialog.
  for (int waited = 0; waited < 3000 && (after = AccessTo(child)) != open; waited += 50) Pause(50);
  EXPECT_EQ(after, open) << "after the dialog";
  EXPECT_EQ(WaitExit(0), -1);
}

// The calls a run of the real PASSWORD.CPL made, from its load to its unload,
// each with its numbers as # (window ids, tick counts and handles differ
// from run to run); "***" stays.
std::vector<std::string> VerifierCalls(const std::string& err) {
  std::vector<std::string> calls;
  bool inside = false;
  for (const TraceCall& call : ParseTrace(err)) {
    if (call.name == "LoadLibraryA" && call.arguments == "\"PASSWORD.CPL\"") inside = true;
    if (!inside) continue;
    std::string line = CallAndResult(call);
    for (const std::string& detail : call.details) line += " [" + detail + "]";
    std::string shape;
    for (std::size_t i = 0; i < line.size();) {
      if (!std::isdigit(static_cast<unsigned char>(line[i]))) {
        shape += line[i++];
        continue;
      }
      bool hex = line.compare(i, 2, "0x") == 0;
      i += hex ? 2 : 0;
      while (i < line.size() && (hex ? std::isxdigit(static_cast<unsigned char>(line[i])) != 0
                                     : std::isdigit(static_cast<unsigned char>(line[i])) != 0))
        ++i;
      shape += '#';
    }
    calls.push_back(shape);
    if (call.name == "FreeLibrary") break;
  }
  return calls;
}

TEST_F(PasswordDialogTest, TheVerifiersTraceDoesNotFollowWhatIsTyped) {
  std::vector<std::vector<std::string>> sessions;
  for (const char* password : {"abc", "abcdefghijklmnop"}) {
    SCOPED_TRACE(password);
    std::string settings = folder.Write(
        "user.reg",
        "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Screen Savers]\r\n"
        "\"Password Delay\"=dword:00000000\r\n\r\n[HKEY_CURRENT_USER\\Control Panel\\desktop]\r\n"
        "\"ScreenSaveUsePassword\"=dword:00000001\r\n\"ScreenSave_Data\"=\"" +
            HashPassword(password) + "\"\r\n");
    // The real components, beside the program.
    Start({"/s"}, {"DRALIN_REGISTRY=" + settings, "DRALIN_TRACE=1"});
    ASSERT_NE(FindWindowNamed(DefaultRootWindow(display), "SaverWindow"), 0u);
    Pause(300);
    Tap(XK_x);
    Window dialog = 0;
    for (int waited = 0; waited < 5000 && dialog == 0; waited += 20) {
      Pause(20);
      Window focus = 0;
      int revert = 0;
      XGetInputFocus(display, &focus, &revert);
      char* name = nullptr;
      if (focus > PointerRoot && XFetchName(display, focus, &name) && name != nullptr &&
          std::string(name) == "Screen Saver")
        dialog = focus;
      if (name != nullptr) XFree(name);
    }
    ASSERT_NE(dialog, 0u);
    Type(password);
    Tap(XK_Return);
    ASSERT_EQ(WaitExit(10000), 0);
    sessions.push_back(VerifierCalls(ReadFileBytes(errPath)));
    ASSERT_GT(sessions.back().size(), 5u) << ReadFileBytes(errPath);
    EXPECT_EQ(sessions.back().back().rfind("FreeLibrary(", 0), 0u) << "the session ended";
  }
  EXPECT_EQ(sessions[0], sessions[1]);
}

TEST_F(PasswordDialogTest, AFontconfigFailureIsNamed) {
  // Six descriptors: the standard three, the X connection and the end
  // request's pipe leave fontconfig none for its files.
  std::string settings = folder.Write("empty.reg", "REGEDIT4\r\n");
  StartChanged({"/a"}, {"DRALIN_REGISTRY=" + settings}, false, 6);
  EXPECT_EQ(WaitExit(10000), 0);
  std::string err = ReadFileBytes(errPath);
  EXPECT_NE(err.find("dralin: cannot show the password dialog \"Change Password\": fontconfig cannot open a font: "
                     "Too many open files\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("no X display"), std::string::npos) << err;
}

}  // namespace
