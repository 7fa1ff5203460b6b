// The real password components under faults: the system calls of a password
// change failing one at a time (strace's fault injection), a kill before the
// rename, settings files and links of every kind around the file, stored
// data of every kind, no memory for the hash, two dialogs changing it at once,
// a full or read-only folder, a huge file of bad lines. A change is done or
// not at all, and the dialog says which and why.
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "password_components.h"

namespace {

const std::string saveFailed = "The password could not be saved: the settings file cannot be written";

// The dialog's line for a save that failed for that reason.
std::string SaveFailed(const std::string& reason) { return saveFailed + ": " + reason + "."; }

// A program in PATH, or "".
std::string InPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= folders.size();) {
    std::size_t end = std::min(folders.find(':', start), folders.size());
    std::string candidate = folders.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// One line of strace's output: "PID  name(arguments) = result".
struct Syscall {
  std::string name, line;
};
std::vector<Syscall> Syscalls(const std::string& text) {
  std::vector<Syscall> calls;
  for (const std::string& line : SplitLines(text)) {
    std::size_t name = line.find_first_not_of(' ', line.find(' ')), open = line.find('(');
    if (name == std::string::npos || open == std::string::npos || open < name) continue;
    calls.push_back({line.substr(name, open - name), line});
  }
  return calls;
}

// The three changes a user makes, each from its own file.
struct Change {
  const char* what;
  bool passwordBefore;  // "sesame12"
  const char* script;
  const char* password;  // the new one; "" removes it
  const char* done;      // what the box says once it is made
};
const Change changes[] = {
    {"setting a first password", false, "newpass1\tnewpass1\n", "newpass1", "The password was set.\n"},
    {"changing it", true, "sesame12\tnewpass1\tnewpass1\n", "newpass1", "The password was changed.\n"},
    {"removing it", true, "sesame12\t\t\n", "",
     "The password was removed: the screen saver no longer asks for one.\n"},
};

std::string FileBefore(const Change& c, const std::string& hash) {
  std::string text = std::string("Windows Registry Editor Version 5.00\r\n\r\n") + savers +
                     "\r\n\"Password Delay\"=dword:00000000\r\n\r\n" + desktop + "\r\n\"Wallpaper\"=\"\"\r\n";
  if (c.passwordBefore)
    text += "\"ScreenSaveUsePassword\"=dword:00000001\r\n\"ScreenSave_Data\"=\"" + hash + "\"\r\n";
  return text;
}

// Which password the file lets through now: the old, the new, or none at all.
void ExpectProtection(const std::string& text, bool on, const char* works, const char* fails) {
  EXPECT_EQ(ValueData(text, "ScreenSaveUsePassword") == "dword:00000001", on) << text;
  std::string hash = Quoted(ValueData(text, "ScreenSave_Data"));
  if (!on) {
    EXPECT_EQ(hash, "") << "a hash left behind";
    return;
  }
  EXPECT_TRUE(Matches(hash, works)) << works << " does not work";
  EXPECT_FALSE(Matches(hash, fails)) << fails << " works";
}

class PasswordFaultsTest : public PasswordComponentsTest {
 protected:
  void SetUp() override {
    PasswordComponentsTest::SetUp();
    strace = InPath("strace");
    ASSERT_FALSE(strace.empty()) << "strace is a test tool: scripts/install-deps.sh";
  }
  void TearDown() override {
    Kill();
    EndTracer(0);
    PasswordComponentsTest::TearDown();
  }

  // dralin /a with strace attached before its exec: only the calls on the
  // settings file, its lock, its new file and its folder are traced, and
  // counted for the injections in options.
  void RunTraced(const std::vector<std::string>& options) {
    Run({"/a"}, false, true);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status)) << Err();
    std::string pid = std::to_string(child);
    std::vector<std::string> arguments = {"-f",
                                          "-qq",
                                          "-o",
                                          tracePath,
                                          "-p",
                                          pid,
                                          "-P",
                                          settings,
                                          "-P",
                                          settings + ".lock",
                                          "-P",
                                          settings + ".new-" + pid + "-1",
                                          "-P",
                                          SettingsFolder(),
                                          "-e",
                                          "trace=openat,write,rename,fsync"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    tracer = fork();
    if (tracer == 0) {
      int err = open((folder.path() + "/strace-stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(err, 2);
      ExecProgram(strace, arguments);
    }
    ASSERT_TRUE(WaitUntil(5000, [&] {
      std::ifstream status("/proc/" + pid + "/status");
      for (std::string line; std::getline(status, line);)
        if (line.rfind("TracerPid:", 0) == 0) return std::atoi(line.c_str() + 10) != 0;
      return false;
    })) << "strace did not attach";
    kill(child, SIGCONT);
  }
  // strace ends with its tracee; true when it did within ms.
  bool EndTracer(int ms) {
    if (tracer <= 0) return true;
    bool ended = WaitUntil(ms, [&] { return waitpid(tracer, nullptr, WNOHANG) == tracer; });
    if (!ended) {
      kill(tracer, SIGKILL);
      waitpid(tracer, nullptr, 0);
    }
    tracer = -1;
    return ended;
  }
  std::string SettingsFolder() { return std::filesystem::path(settings).parent_path(); }
  std::set<std::string> NewFiles() {
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(SettingsFolder()))
      if (entry.path().filename().string().find(".new-") != std::string::npos) found.insert(entry.path().filename());
    return found;
  }
  std::string Message(const std::string& text) { return ", " + std::string(messageText) + ", \"" + text + "\") = 1"; }
  mode_t Mode(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
  }

  // Each system call of the save that can fail, failed in turn (found by a run
  // that fails nothing: the save's calls are those from the lock on). Before
  // the rename the file stays byte for byte and the dialog says so; after it
  // the change is done, and said to be.
  void FailEachCallOfTheSave(const Change& c) {
    SCOPED_TRACE(c.what);
    std::string hash = HashOf("sesame12"), before = FileBefore(c, hash);
    const char* older = c.passwordBefore ? "sesame12" : "";

    WriteSettings(before);
    RunTraced({});
    ASSERT_NE(Focused("Change Password", 10000), 0u) << Err();
    Keys(c.script);
    ConfirmDone(c.done, 10000);
    ASSERT_EQ(WaitExit(10000), 0);
    ASSERT_TRUE(EndTracer(5000));
    std::vector<Syscall> calls = Syscalls(ReadFileBytes(tracePath));
    auto lock = std::find_if(calls.begin(), calls.end(),
                             [](const Syscall& s) { return s.name == "openat" && s.line.find(".lock\"") != s.line.npos; });
    ASSERT_NE(lock, calls.end()) << ReadFileBytes(tracePath);
    std::size_t saveStart = lock - calls.begin();
    auto counted = [&](const char* name, std::size_t from) {
      return std::count_if(calls.begin() + from, calls.end(), [&](const Syscall& s) { return s.name == name; });
    };
    // One change, one lock, one rename.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const Syscall& s) { return s.name == "openat" && s.line.find(".lock\"") != s.line.npos; }),
              1);
    ASSERT_EQ(counted("rename", 0), 1) << ReadFileBytes(tracePath);
    std::size_t renamed =
        std::find_if(calls.begin(), calls.end(), [](const Syscall& s) { return s.name == "rename"; }) - calls.begin();

    struct Fault {
      const char* call;
      const char* error;
      const char* reason;
    } faults[] = {
        {"write", "ENOSPC", "No space left on device"},
        {"rename", "EIO", "Input/output error"},
        {"fsync", "EIO", "Input/output error"},
        {"openat", "EACCES", "Permission denied"},
    };
    int runs = 0;
    for (const Fault& f : faults) {
      std::size_t first = counted(f.call, 0) - counted(f.call, saveStart);
      std::vector<std::size_t> at;  // where each call of the save is in the trace
      for (std::size_t i = 0, seen = 0; i < calls.size(); ++i)
        if (calls[i].name == f.call && ++seen > first) at.push_back(i);
      EXPECT_FALSE(at.empty()) << f.call << " is never called in the save";
      for (std::size_t k = 0; k < at.size(); ++k) {
        std::string when = std::to_string(first + k + 1);
        SCOPED_TRACE(std::string(f.call) + " failing with " + f.error + " at its call " + when + ": " + calls[at[k]].line);
        bool failed = at[k] <= renamed;
        ++runs;
        WriteSettings(before);
        RunTraced({"-e", std::string("inject=") + f.call + ":error=" + f.error + ":when=" + when});
        ASSERT_NE(Focused("Change Password", 10000), 0u) << Err();
        Keys(c.script);
        if (failed) {
          EXPECT_TRUE(WaitForErr(Message(SaveFailed(f.reason)), 10000)) << Err().substr(0, 4000);
          Keys("\x1b");
        } else {
          ConfirmDone(c.done, 10000);
        }
        ASSERT_EQ(WaitExit(10000), 0);
        ASSERT_TRUE(EndTracer(5000));
        std::string traced = ReadFileBytes(tracePath), err = Err(), after = Settings();
        ASSERT_EQ(Count(traced, "(INJECTED)"), 1) << traced;
        EXPECT_NE(traced.find(std::string(f.call) + "("), std::string::npos);
        EXPECT_EQ(NewFiles(), std::set<std::string>{}) << "a new file is left";
        if (failed) {
          EXPECT_EQ(after, before) << "the file changed";
          EXPECT_NE(err.find("dralin: cannot write the settings file " + settings + ": " + f.reason + "\n"),
                    std::string::npos)
              << err.substr(0, 4000);
          ExpectProtection(after, c.passwordBefore, older, "newpass1");
          EXPECT_EQ(err.find("dralin: Change Password: "), std::string::npos) << "a change said to be done";
        } else {
          EXPECT_EQ(err.find(saveFailed), std::string::npos) << "a change that was made is said to have failed";
          ExpectProtection(after, *c.password != '\0', c.password, "sesame12");
          EXPECT_EQ(Mode(settings), 0600u);
        }
        EXPECT_EQ(err.find("newpass1"), std::string::npos);
      }
    }
    EXPECT_GE(runs, 7) << "fewer calls in the save than a write, a rename, two fsyncs and three opens";
  }

  // The running program's address space capped at what it has mapped and
  // 32 MiB more: not argon2id's 64 MiB. The hard limit stays, to lift it again.
  testing::AssertionResult LeaveNoRoomForArgon2() {
    std::ifstream status("/proc/" + std::to_string(child) + "/status");
    long sizeKb = 0;
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmSize:", 0) == 0) sizeKb = std::atol(line.c_str() + 7);
    if (sizeKb <= 0) return testing::AssertionFailure() << "no VmSize for " << child;
    rlimit limit{static_cast<rlim_t>(sizeKb + 32 * 1024) * 1024, RLIM_INFINITY};
    if (prlimit(child, RLIMIT_AS, &limit, nullptr) != 0) return testing::AssertionFailure() << std::strerror(errno);
    return testing::AssertionSuccess();
  }

  std::string strace;
  pid_t tracer = -1;
  std::string tracePath = folder.path() + "/strace.txt";
};

TEST_F(PasswordFaultsTest, SettingAFirstPasswordIsDoneOrNotAtAll) { FailEachCallOfTheSave(changes[0]); }
TEST_F(PasswordFaultsTest, ChangingThePasswordIsDoneOrNotAtAll) { FailEachCallOfTheSave(changes[1]); }
TEST_F(PasswordFaultsTest, RemovingThePasswordIsDoneOrNotAtAll) { FailEachCallOfTheSave(changes[2]); }

// Killed between writing its new file and renaming it: the file stays as it
// was, the new one (the user's alone) until the next save removes it.
TEST_F(PasswordFaultsTest, NewFileOfAKilledChangeGoesAtTheNextSave) {
  std::string hash = HashOf("sesame12"), before = FileBefore(changes[1], hash);
  WriteSettings(before);
  RunTraced({"-e", "inject=rename:error=EIO:signal=SIGKILL"});
  ASSERT_NE(Focused("Change Password", 10000), 0u) << Err();
  Keys(changes[1].script);
  ASSERT_EQ(WaitExit(10000), -2) << "not killed";
  ASSERT_TRUE(EndTracer(5000));
  EXPECT_EQ(Settings(), before);
  std::set<std::string> left = NewFiles();
  ASSERT_EQ(left.size(), 1u);
  std::string leftover = SettingsFolder() + "/" + *left.begin();
  EXPECT_EQ(Mode(leftover), 0600u) << "the hash in it is readable by others";

  Run({"/a"});
  ASSERT_NE(Focused("Change Password"), 0u) << Err();
  Keys(changes[1].script);
  ConfirmDone(changes[1].done);
  ASSERT_EQ(WaitExit(5000), 0);
  ExpectProtection(Settings(), true, "newpass1", "sesame12");
  EXPECT_EQ(NewFiles(), std::set<std::string>{}) << leftover;
}

// Settings the user wrote, linked or locked in ways of their own, and a hash
// that cannot be made: each /a ends as the row says.
TEST_F(PasswordFaultsTest, SettingsFilesOfEveryKind) {
  const std::string plain = std::string("REGEDIT4\r\n\r\n") + savers + "\r\n\"Password Delay\"=dword:00000000\r\n";
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string message;  // "" when the password is set
    const char* stderrLine;
    std::string file;  // where the settings end up
  } cases[] = {
      {"a file written by hand, readable by all",
       [&] {
         WriteSettings(plain);
         chmod(settings.c_str(), 0644);
       },
       "", "", settings},
      {"a link to a file in a folder that is not there yet",
       [&] {
         std::filesystem::create_directories(SettingsFolder());
         ASSERT_EQ(symlink("../../dotfiles/dralin/user.reg", settings.c_str()), 0);
       },
       "", "", home + "/dotfiles/dralin/user.reg"},
      {"a symbolic link for the lock",
       [&] {
         WriteSettings(plain);
         ASSERT_EQ(symlink((home + "/made-by-the-lock").c_str(), (settings + ".lock").c_str()), 0);
       },
       SaveFailed("The file or its lock is not a regular file"), "its lock file is a symbolic link", settings},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    c.make();
    if (HasFatalFailure()) return;
    std::string before = ReadFileBytes(c.file);
    Run({"/a"});
    ASSERT_NE(Focused("Change Password"), 0u) << Err();
    Keys("newpass1\tnewpass1\n");
    if (!c.message.empty()) {
      EXPECT_TRUE(WaitForErr(Message(c.message))) << Err();
      Keys("\x1b");
    } else {
      ConfirmDone(changes[0].done);
    }
    ASSERT_EQ(WaitExit(5000), 0);
    std::string err = Err();
    if (c.message.empty()) {
      ExpectProtection(ReadFileBytes(c.file), true, "newpass1", "sesame12");
      EXPECT_EQ(Mode(c.file), 0600u);
      // Nothing but the box that says it was done.
      EXPECT_EQ(Count(err, "dralin: "), 1) << err.substr(0, 3000);
    } else {
      EXPECT_EQ(ReadFileBytes(c.file), before);
      EXPECT_NE(err.find("dralin: cannot write the settings file " + settings + ": " + c.stderrLine + "\n"),
                std::string::npos)
          << err.substr(0, 3000);
      EXPECT_FALSE(std::filesystem::exists(home + "/made-by-the-lock")) << "the lock's link was followed";
    }
  }
}

// argon2id without its memory: said as that, and nothing changes.
TEST_F(PasswordFaultsTest, NoMemoryForTheHashIsSaidAsSuch) {
  struct Case {
    const Change& change;
    const char* message;
    const char* stderrLine;
  } cases[] = {
      {changes[0], "The password could not be saved: there is not enough memory.",
       "dralin: the password's hash cannot be made: not enough memory\n"},
      {changes[1], "The old password could not be checked: there is not enough memory.",
       "dralin: the old password cannot be checked: not enough memory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change.what);
    std::string before = FileBefore(c.change, HashOf("sesame12"));
    WriteSettings(before);
    Run({"/a"});
    ASSERT_NE(Focused("Change Password"), 0u) << Err();
    ASSERT_TRUE(LeaveNoRoomForArgon2());
    Keys(c.change.script);
    EXPECT_TRUE(WaitForErr(Message(c.message))) << Err().substr(0, 4000);
    Keys("\x1b");
    ASSERT_EQ(WaitExit(5000), 0);
    std::string err = Err();
    EXPECT_EQ(err.find(saveFailed), std::string::npos) << "said to be the file";
    EXPECT_EQ(err.find("The old password is incorrect."), std::string::npos);
    EXPECT_NE(err.find(c.stderrLine), std::string::npos);
    EXPECT_EQ(Settings(), before);
  }
}

// The verifier without argon2id's memory: no wrong password and no pause,
// the saver stays held, and the check works once the memory is there.
TEST_F(PasswordFaultsTest, VerifierWithoutMemoryHoldsTheSaver) {
  WriteSettings(FileBefore(changes[1], HashOf("sesame12")));
  Run({"/s"});
  ASSERT_NE(FindWindowNamed(DefaultRootWindow(display), "SaverWindow"), 0u) << Err();
  Pause(300);
  Tap(XK_a);
  ASSERT_NE(Focused("Screen Saver"), 0u) << Err();
  rlimit unlimited{};
  ASSERT_EQ(prlimit(child, RLIMIT_AS, nullptr, &unlimited), 0);
  ASSERT_TRUE(LeaveNoRoomForArgon2());
  Keys("sesame12\n");
  EXPECT_TRUE(WaitForErr(Message("The password could not be checked: there is not enough memory.")))
      << Err().substr(0, 4000);
  EXPECT_NE(Err().find("dralin: the password cannot be checked: not enough memory\n"), std::string::npos);
  EXPECT_EQ(Err().find("The password is incorrect."), std::string::npos);
  ASSERT_EQ(prlimit(child, RLIMIT_AS, &unlimited, nullptr), 0);
  Keys("sesame12\n");
  EXPECT_EQ(WaitExit(8000), 0) << Err().substr(0, 4000);
}

// Stored data that asks too much of a check, or is no hash written here:
// data of another kind, whose box lets the close go on at once, and /a sets a
// new password without asking for the old one. A hash within the bound is
// checked, and the right password ends the saver as soon.
TEST_F(PasswordFaultsTest, StoredDataOfEveryKind) {
  std::string hash = HashOf("sesame12");
  // "$argon2id$v=19$m=65536,t=2,p=1$SALT$TAG"
  std::size_t tagAt = hash.rfind('$'), saltAt = hash.rfind('$', tagAt - 1);
  ASSERT_EQ(hash.rfind("$argon2id$v=19$m=65536,t=2,p=1$", 0), 0u) << hash;
  const std::string salt = hash.substr(saltAt + 1, tagAt - saltAt - 1), tag = hash.substr(tagAt + 1);
  auto made = [&](const std::string& version, const std::string& parameters, const std::string& tagText) {
    return "\"ScreenSave_Data\"=\"$argon2id$" + version + "$" + parameters + "$" + salt + "$" + tagText + "\"";
  };
  char small[crypto_pwhash_STRBYTES];
  ASSERT_EQ(crypto_pwhash_str_alg(small, "sesame12", 8, 1, 8192, crypto_pwhash_ALG_ARGON2ID13), 0);
  // The hash's bytes as binary data, as no string.
  std::string binary = "\"ScreenSave_Data\"=hex:";
  for (std::size_t i = 0; i < hash.size(); ++i) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(hash[i]));
    binary += (i > 0 ? "," : "") + std::string(digits);
  }
  struct Case {
    const char* what;
    std::string dataLine;
    bool checkable;
  } cases[] = {
      {"cut short in its tag", "\"ScreenSave_Data\"=\"" + hash.substr(0, hash.size() - 5) + "\"", false},
      {"huge passes", made("v=19", "m=8,t=4294967295,p=1", tag), false},
      {"huge memory", made("v=19", "m=4294967295,t=2,p=1", tag), false},
      {"twice the memory written here", made("v=19", "m=131072,t=2,p=1", tag), false},
      {"more lanes", made("v=19", "m=65536,t=2,p=4", tag), false},
      {"an older version", made("v=16", "m=65536,t=2,p=1", tag), false},
      {"a number with a leading zero", made("v=19", "m=065536,t=2,p=1", tag), false},
      {"too long", made("v=19", "m=65536,t=2,p=1", tag + std::string(100, 'A')), false},
      {"a tag of another length", made("v=19", "m=65536,t=2,p=1", tag + "AAAA"), false},
      {"binary bytes", made("v=19", "m=65536,t=2,p=1", tag.substr(0, 40) + "\xc3\xa9\x01"), false},
      {"no string at all", binary, false},
      {"fewer passes and less memory", "\"ScreenSave_Data\"=\"" + std::string(small) + "\"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSettings(std::string("Windows Registry Editor Version 5.00\r\n\r\n") + savers +
                  "\r\n\"Password Delay\"=dword:00000000\r\n\r\n" + desktop +
                  "\r\n\"ScreenSaveUsePassword\"=dword:00000001\r\n" + c.dataLine + "\r\n");
    Run({"/s"});
    ASSERT_NE(FindWindowNamed(DefaultRootWindow(display), "SaverWindow"), 0u) << Err();
    Pause(300);
    Tap(XK_a);
    ASSERT_NE(Focused("Screen Saver"), 0u) << Err().substr(0, 3000);
    if (c.checkable) Keys("sesame12");
    auto enter = std::chrono::steady_clock::now();
    Tap(XK_Return);
    EXPECT_EQ(WaitExit(2000), 0) << Err().substr(0, 4000);
    EXPECT_LT(std::chrono::steady_clock::now() - enter, std::chrono::seconds(2));
    Kill();
    std::string err = Err();
    EXPECT_EQ(err.find("not enough memory"), std::string::npos) << "memory blamed for the stored data";
    if (c.checkable) {
      EXPECT_EQ(Count(err, "DialogBoxParamA("), 1);
      EXPECT_EQ(err.find("cannot be checked"), std::string::npos);
    } else {
      EXPECT_NE(err.find("cannot be checked. Set a new one with dralin /a.\", \"Screen Saver\", 0) = 1"),
                std::string::npos)
          << err.substr(0, 4000);
      EXPECT_EQ(Count(err, "DialogBoxParamA("), 0) << "a password was asked for";
    }
    // The grabs went with the close.
    Window root = DefaultRootWindow(display);
    EXPECT_EQ(XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
    EXPECT_EQ(XGrabPointer(display, root, False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime),
              GrabSuccess);
    XUngrabKeyboard(display, CurrentTime);
    XUngrabPointer(display, CurrentTime);
    XSync(display, False);
    if (c.checkable) continue;

    Run({"/a"});
    ASSERT_NE(Focused("Change Password"), 0u) << Err();
    Keys("newpass1\tnewpass1\n");
    ConfirmDone(changes[0].done);
    ASSERT_EQ(WaitExit(5000), 0);
    EXPECT_NE(Err().find(", 201, 0, ..., "), std::string::npos) << "not the dialog that sets a first password";
    ExpectProtection(Settings(), true, "newpass1", "sesame12");
  }
}

// Two /a dialogs open on the same settings: A's change is made, and B, whose
// old password was checked against what it read before A's change, changes
// nothing and says why; the file keeps A's password.
TEST_F(PasswordFaultsTest, ChangeMadeMeanwhileByAnotherDialogStands) {
  const std::string meanwhile = "The password was changed by another program meanwhile; nothing was changed.";
  struct Case {
    const Change& change;
    const char* typedA;
    const char* typedB;  // without its Enter
  } cases[] = {
      {changes[1], "sesame12\tpwaaaaa1\tpwaaaaa1\n", "sesame12\tpwbbbbb2\tpwbbbbb2"},
      {changes[0], "pwaaaaa1\tpwaaaaa1\n", "pwbbbbb2\tpwbbbbb2"},
  };
  const std::string errA = folder.path() + "/stderr-a.txt", errB = folder.path() + "/stderr-b.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change.what);
    WriteSettings(FileBefore(c.change, HashOf("sesame12")));
    errPath = errA;
    Run({"/a"});
    pid_t a = child;
    Window dialogA = Focused("Change Password");
    ASSERT_NE(dialogA, 0u) << Err();
    errPath = errB;
    Run({"/a"});
    pid_t b = child;
    struct EndBoth {
      pid_t a, b;
      ~EndBoth() {
        for (pid_t pid : {a, b})
          if (kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
      }
    } endBoth{a, b};
    Window dialogB = 0;
    ASSERT_TRUE(WaitUntil(5000, [&] {
      dialogB = Focused("Change Password", 0);
      return dialogB != 0 && dialogB != dialogA;
    })) << Err();
    // Both dialogs have read the settings; B is typed into first, A is done.
    Keys(c.typedB);
    XSetInputFocus(display, dialogA, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    ASSERT_EQ(Focused("Change Password"), dialogA);
    errPath = errA;
    Keys(c.typedA);
    child = a;
    ConfirmDone(c.change.done);
    ASSERT_EQ(WaitExit(5000), 0) << Err().substr(0, 3000);
    ExpectProtection(Settings(), true, "pwaaaaa1", "sesame12");
    std::string afterA = Settings();

    errPath = errB;
    child = b;
    XSetInputFocus(display, dialogB, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    ASSERT_EQ(Focused("Change Password"), dialogB);
    Tap(XK_Return);
    EXPECT_TRUE(WaitForErr(Message(meanwhile))) << Err().substr(0, 4000);
    EXPECT_NE(Err().find("dralin: " + meanwhile + "\n"), std::string::npos);
    EXPECT_EQ(Err().find("dralin: Change Password: "), std::string::npos) << "B said its change was made";
    Keys("\x1b");
    ASSERT_EQ(WaitExit(5000), 0);
    EXPECT_EQ(Settings(), afterA) << "B wrote";
    ExpectProtection(Settings(), true, "pwaaaaa1", "pwbbbbb2");
  }
}

// The settings folder as a small file system of its own, in a user and mount
// namespace of the child's (no root needed): a tmpfs with the settings file,
// full to the last page or read-only. The child waits for the program it
// forks and copies the settings file out to copyTo before it ends, since the
// tmpfs goes with the namespace.
enum class Mount { Full, ReadOnly };
void InOwnMount(Mount how, const std::string& settingsFolder, const std::string& settingsFile, const std::string& text,
                const std::string& copyTo) {
  uid_t uid = getuid();
  gid_t gid = getgid();
  auto put = [](const std::string& path, const std::string& bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    bool done = fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    if (fd >= 0) close(fd);
    return done;
  };
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !put("/proc/self/setgroups", "deny") ||
      !put("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
      !put("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1") ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("tmpfs", settingsFolder.c_str(), "tmpfs", 0, how == Mount::Full ? "size=64k,mode=0700" : "mode=0700") != 0 ||
      !put(settingsFile, text))
    _exit(125);
  if (how == Mount::Full) {
    int fd = open((settingsFolder + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
    char page[4096] = {};
    while (fd >= 0 && write(fd, page, sizeof page) > 0) {
    }
    if (fd >= 0) close(fd);
  } else if (mount(nullptr, settingsFolder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
    _exit(125);
  }
  pid_t program = fork();
  if (program == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    return;  // on to the exec
  }
  int status = 0;
  waitpid(program, &status, 0);
  std::ifstream in(settingsFile, std::ios::binary);
  std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  put(copyTo, after);
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

// Whether this system lets a user make those namespaces (some containers do not).
bool OwnMountsPossible() {
  pid_t probe = fork();
  if (probe == 0) _exit(unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 ? 0 : 1);
  int status = 0;
  waitpid(probe, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A save that fails on a full file system, a read-only one or past the file
// size limit names that cause, on stderr and in the dialog, in full; the file
// stays as it was.
TEST_F(PasswordFaultsTest, FailedSaveNamesItsCause) {
  // Comment lines make the file larger than the traced stderr: a size limit
  // just above it stops the save's write, not the trace's.
  std::string padded = FileBefore(changes[0], "");
  for (int i = 0; i < 40000; ++i) padded += "; settings kept by hand, line " + std::to_string(i) + "\r\n";
  const std::string copied = folder.path() + "/after.reg";
  struct Case {
    const char* what;
    std::string before;
    std::function<void()> inChild;
    bool needsNamespaces;
    const char* reason;
  } cases[] = {
      {"a full file system", FileBefore(changes[0], ""),
       [&] { InOwnMount(Mount::Full, SettingsFolder(), settings, FileBefore(changes[0], ""), copied); }, true,
       "No space left on device"},
      {"a read-only file system", FileBefore(changes[0], ""),
       [&] { InOwnMount(Mount::ReadOnly, SettingsFolder(), settings, FileBefore(changes[0], ""), copied); }, true,
       "Read-only file system"},
      {"a file size limit", padded,
       [&] {
         rlimit size{padded.size() + 64, padded.size() + 64};
         setrlimit(RLIMIT_FSIZE, &size);
       },
       false, "File too large"},
  };
  bool namespaces = OwnMountsPossible();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsNamespaces && !namespaces) {
      std::printf("not tried here: %s (no user namespaces for this user)\n", c.what);
      continue;
    }
    std::filesystem::remove(copied);
    WriteSettings(c.before);
    Run({"/a"}, false, false, c.inChild);
    ASSERT_NE(Focused("Change Password", 10000), 0u) << Err().substr(0, 3000);
    Keys("newpass1\tnewpass1\n");
    EXPECT_TRUE(WaitForErr(Message(SaveFailed(c.reason)), 10000)) << Err().substr(0, 4000);
    Keys("\x1b");
    ASSERT_EQ(WaitExit(10000), 0) << Err().substr(0, 3000);
    std::string err = Err();
    EXPECT_NE(err.find("dralin: cannot write the settings file " + settings + ": " + c.reason + "\n"),
              std::string::npos)
        << err.substr(0, 4000);
    EXPECT_EQ(c.needsNamespaces ? ReadFileBytes(copied) : Settings(), c.before);
    EXPECT_EQ(err.find("newpass1"), std::string::npos);
  }
}

// 60 MiB of lines that are no statements: twenty warnings and one line for
// the rest, and the dialog comes at once.
TEST_F(PasswordFaultsTest, HugeFileOfBadLinesSaysLittle) {
  const std::string line = "this line is not a statement\r\n";
  std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
  std::size_t lines = (60u << 20) / line.size();
  text.reserve(text.size() + lines * line.size());
  for (std::size_t i = 0; i < lines; ++i) text += line;
  WriteSettings(text);
  text.clear();
  auto start = std::chrono::steady_clock::now();
  Run({"/a"});
  ASSERT_NE(Focused("Change Password"), 0u) << Err().substr(0, 3000);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_LT(waited, std::chrono::seconds(3));
  Keys("\x1b");
  ASSERT_EQ(WaitExit(5000), 0);
  std::string err = Err();
  EXPECT_EQ(Count(err, ": line ignored: "), 20);
  EXPECT_EQ(Count(err, "dralin: " + settings + ": " + std::to_string(lines - 20) + " more lines ignored\n"), 1);
  EXPECT_LT(err.size(), 64u * 1024) << "the trace and twenty warnings";
}

}  // namespace
