// A fixture for tests that run the real program on the test's X server and
// drive it as a user would, with XTest.
#pragma once

#include <gtest/gtest.h>
// After gtest: Xlib's macros would break its templates.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "find_window.h"
#include "run_program.h"
#include "temp_folder.h"
#include "x_input.h"

inline void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class ProgramUnderX : public testing::Test {
 protected:
  void SetUp() override {
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
  }
  void TearDown() override {
    Kill();
    XCloseDisplay(display);
  }

  // Starts the program with "NAME=value" entries added to the environment;
  // its stderr goes to errPath.
  void Start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {}) {
    child = fork();
    if (child == 0) {
      int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(err, 2);
      setenv("DRALIN_REGISTRY", (folder.path() + "/none.reg").c_str(), 1);
      for (const std::string& entry : environment) putenv(const_cast<char*>(entry.c_str()));
      ExecProgram(DRALIN_EXE, arguments);
    }
  }
  // The exit code, or -1 while it still runs after the given time.
  int WaitExit(int ms) {
    for (int waited = 0; waited <= ms; waited += 20) {
      int status = 0;
      if (waitpid(child, &status, WNOHANG) == child) {
        child = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
      }
      Pause(20);
    }
    return -1;
  }
  void Kill() {
    if (child > 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      child = -1;
    }
  }
  // A viewable window of that name anywhere below under, waited for.
  Window FindWindowNamed(Window under, const char* wanted, int ms = 5000) {
    for (int waited = 0; waited <= ms; waited += 20) {
      Window found = FindNamedWindow(display, under, wanted);
      if (found != 0) return found;
      Pause(20);
    }
    return 0;
  }
  void Key(KeySym sym, bool press) { SendKey(display, sym, press); }
  void Tap(KeySym sym) { TapKey(display, sym); }
  void Click(unsigned button) {
    XTestFakeButtonEvent(display, button, True, 0);
    XTestFakeButtonEvent(display, button, False, 0);
    XFlush(display);
  }
  void MoveBy(int dx, int dy) {
    XTestFakeRelativeMotionEvent(display, dx, dy, 0);
    XFlush(display);
  }
  // Whether the program's stderr holds that text within the given time.
  bool WaitForErr(const std::string& text, int ms = 5000) {
    for (int waited = 0; waited <= ms; waited += 20) {
      if (ReadFileBytes(errPath).find(text) != std::string::npos) return true;
      Pause(20);
    }
    return false;
  }
  // The name of the atom a window's property of type ATOM holds, or "".
  std::string AtomProperty(Window window, const char* property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* value = nullptr;
    std::string name;
    if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 1, False, XA_ATOM, &type, &format,
                           &count, &remaining, &value) == Success &&
        value != nullptr && format == 32 && count == 1) {
      char* atomName = XGetAtomName(display, static_cast<Atom>(*reinterpret_cast<unsigned long*>(value)));
      if (atomName != nullptr) name = atomName;
      XFree(atomName);
    }
    if (value != nullptr) XFree(value);
    return name;
  }
  // WM_CLASS as "instance/class", or "".
  std::string ClassOf(Window window) {
    XClassHint hint = {};
    if (!XGetClassHint(display, window, &hint)) return "";
    std::string both = std::string(hint.res_name) + "/" + hint.res_class;
    XFree(hint.res_name);
    XFree(hint.res_class);
    return both;
  }

  Display* display = nullptr;
  pid_t child = -1;
  TempFolder folder;
  std::string errPath = folder.path() + "/stderr.txt";
};
