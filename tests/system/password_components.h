// The real password components, PASSWORD.CPL and MPR.DLL as built beside the
// program, driven through their dialogs with XTest under a private Xvfb: the
// fixture and helpers of the tests that type into them.
#pragma once

#include <gtest/gtest.h>
// After gtest: Xlib's macros would break its templates.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <grp.h>
#include <sodium.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../../components/password_store.h"
#include "../support/program_under_x.h"
#include "../support/screen_checks.h"
#include "../support/temp_folder.h"
#include "../support/trace.h"

// The components' control ids (components/component_ids.h).
inline const char* const passwordField = "1001";
inline const char* const messageText = "1002";

inline const char* const savers = "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Screen Savers]";
inline const char* const desktop = "[HKEY_CURRENT_USER\\Control Panel\\desktop]";

inline int Count(const std::string& text, const std::string& needle) {
  int count = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++count;
  return count;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  lines.push_back(text.substr(start));
  return lines;
}

// The data of the value of that name in the file's text ("" when absent).
inline std::string ValueData(const std::string& text, const std::string& name) {
  for (const std::string& line : Lines(text))
    if (line.rfind("\"" + name + "\"=", 0) == 0) return line.substr(name.size() + 3);
  return "";
}

inline std::string Quoted(const std::string& data) {
  return data.size() >= 2 && data.front() == '"' && data.back() == '"' ? data.substr(1, data.size() - 2) : "";
}

// A hash as MPR.DLL makes them, for runs that start with a password set.
inline std::string HashOf(const char* password) { return HashPassword(password); }

inline bool Matches(const std::string& hash, const char* password) {
  return sodium_init() >= 0 && crypto_pwhash_str_verify(hash.c_str(), password, std::strlen(password)) == 0;
}

// ASCII text as a regedit export in UTF-16LE writes it, and back.
inline std::string ToUtf16(const std::string& text) {
  std::string wide = "\xff\xfe";
  for (char c : text) wide += std::string{c, '\0'};
  return wide;
}
inline testing::AssertionResult FromUtf16(const std::string& wide, std::string& text) {
  if (wide.rfind("\xff\xfe", 0) != 0 || wide.size() % 2 != 0)
    return testing::AssertionFailure() << "no longer UTF-16LE with its byte-order mark";
  text.clear();
  for (std::size_t i = 2; i < wide.size(); i += 2) {
    if (wide[i + 1] != '\0') return testing::AssertionFailure() << "a character beyond ASCII at byte " << i;
    text += wide[i];
  }
  return testing::AssertionSuccess();
}

class PasswordComponentsTest : public ProgramUnderX {
 protected:
  void SetUp() override {
    ProgramUnderX::SetUp();
    TolerateXErrors();
    std::filesystem::create_directories(home);
  }

  // A traced program is root of a user namespace of its own, mapped to the
  // test's user. While a dialog asks for a password the program is not
  // dumpable, so its /proc/PID/fd belongs to the root of its namespace: with
  // the host's root a tracer without CAP_SYS_PTRACE could no longer tell
  // which file a descriptor is (strace's -P and its injections would miss
  // every call on one). The namespace's owner, the test's user, also passes
  // Yama's rule for a tracer that is not the program's parent.
  static bool EnterOwnUserNamespace() {
    std::string uid = std::to_string(getuid()), gid = std::to_string(getgid());
    auto write = [](const char* path, const std::string& text) {
      int fd = open(path, O_WRONLY);
      bool written = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
      if (fd >= 0) close(fd);
      return written;
    };
    if (unshare(CLONE_NEWUSER) == 0 && write("/proc/self/uid_map", "0 " + uid + " 1\n") &&
        write("/proc/self/setgroups", "deny") && write("/proc/self/gid_map", "0 " + gid + " 1\n"))
      return true;
    std::fprintf(stderr, "test: no user namespace for the traced program: %s\n", std::strerror(errno));
    return false;
  }

  // Runs the program as a user would, with the components it finds beside
  // itself, the settings file at its usual place in a HOME of the test's own,
  // and the trace on. asNobody: as uid 65534, for whom a 0444 file is read-only.
  // stopped: the child stops itself before the exec, for a tracer to attach,
  // in a user namespace of its own (EnterOwnUserNamespace).
  // beforeExec: what else the child does last.
  void Run(const std::vector<std::string>& arguments, bool asNobody = false, bool stopped = false,
           const std::function<void()>& beforeExec = nullptr) {
    child = fork();
    if (child == 0) {
      int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(err, 2);
      setenv("HOME", home.c_str(), 1);
      setenv("DRALIN_REGISTRY", settings.c_str(), 1);
      setenv("DRALIN_DRIVE_C", (home + "/drive_c").c_str(), 1);
      setenv("DRALIN_TRACE", "1", 1);
      for (const char* name : {"DRALIN_COMPONENTS", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "DRALIN_TEST_FAIL"})
        unsetenv(name);
      if (asNobody && geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
        _exit(126);
      if (stopped && !EnterOwnUserNamespace()) _exit(125);
      if (stopped) raise(SIGSTOP);
      if (beforeExec) beforeExec();
      ExecProgram(DRALIN_EXE, arguments);
    }
  }

  // The window of that caption once it has the keyboard; 0 after ms.
  Window Focused(const char* caption, int ms = 5000) {
    Window found = 0;
    WaitUntil(ms, [&] {
      Window focus = 0;
      int revert = 0;
      XGetInputFocus(display, &focus, &revert);
      char* name = nullptr;
      if (focus > PointerRoot && XFetchName(display, focus, &name) && name != nullptr && caption == std::string(name))
        found = focus;
      if (name != nullptr) XFree(name);
      return found != 0;
    });
    return found;
  }

  // Letters and digits as typed; \t is Tab, \n Enter, \x1b Esc.
  void Keys(const std::string& script) {
    for (char c : script)
      Tap(c == '\t' ? XK_Tab : c == '\n' ? XK_Return : c == '\x1b' ? XK_Escape : static_cast<KeySym>(c));
  }

  std::string Err() { return ReadFileBytes(errPath); }

  // A change that was made ends with a box that says what it did: its line
  // on stderr (that text, or any), then Enter once the box has the keyboard.
  void ConfirmDone(const std::string& text = "", int ms = 5000) {
    const std::string line = "dralin: Change Password: " + text;
    ASSERT_TRUE(WaitUntil(ms, [&] { return Err().find(line) != std::string::npos; })) << Err().substr(0, 4000);
    ASSERT_NE(Focused("Change Password", ms), 0u) << Err().substr(0, 4000);
    Tap(XK_Return);
  }
  bool WaitForCount(const std::string& needle, int count, int ms) {
    return WaitUntil(ms, [&] { return Count(Err(), needle) >= count; });
  }
  bool Exists(const std::string& path) { return std::filesystem::exists(path); }

  void WriteSettings(const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(settings).parent_path());
    folder.Write(settings.substr(folder.path().size() + 1), bytes);
  }
  std::string Settings() { return ReadFileBytes(settings); }

  // True when the pointer's current cursor has no visible pixel.
  bool PointerHidden() {
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    bool hidden = image != nullptr;
    for (int i = 0; image != nullptr && i < image->width * image->height; ++i)
      if ((image->pixels[i] >> 24) != 0) hidden = false;
    if (image != nullptr) XFree(image);
    return hidden;
  }

  std::string home = folder.path() + "/home";
  std::string settings = home + "/.config/dralin/user.reg";
};
