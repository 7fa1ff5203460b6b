// A user at a dialog that the test's own thread runs modally: a second thread,
// with an X connection of its own, waits until the dialog of that caption has
// the input focus and then acts on it with XTest. Make it before the dialog
// runs and let it go when DialogBoxParamA has returned. Should the dialog not
// end after the actions, it is closed through its close box, so a failing test
// fails instead of hanging; a dialog that ends by itself needs no actions.
#pragma once

#include <gtest/gtest.h>
// After gtest: Xlib's macros would break its templates.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "x_input.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

class DialogUser {
 public:
  DialogUser(const char* caption, std::function<void(DialogUser&)> actions)
      : caption_(caption), actions_(std::move(actions)), thread_([this] { Run(); }) {}
  ~DialogUser() {
    finished_ = true;
    thread_.join();
  }
  DialogUser(const DialogUser&) = delete;
  DialogUser& operator=(const DialogUser&) = delete;

  void Key(KeySym sym, bool press) { SendKey(display, sym, press); }
  void Tap(KeySym sym) { TapKey(display, sym); }
  void Shifted(KeySym sym) {
    Key(XK_Shift_L, true);
    Tap(sym);
    Key(XK_Shift_L, false);
  }
  // Lower-case letters, digits and spaces.
  void Type(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) Tap(*p == ' ' ? XK_space : static_cast<KeySym>(*p));
  }
  // A click at a point of the dialog, in its pixels.
  void Click(int x, int y) {
    int rootX = 0, rootY = 0;
    Window child;
    XTranslateCoordinates(display, dialog, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(display, -1, rootX, rootY, 0);
    XTestFakeButtonEvent(display, 1, True, 0);
    XTestFakeButtonEvent(display, 1, False, 0);
    XFlush(display);
  }
  static void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  // The window of that caption once it has the focus, or 0 after five seconds.
  Window WaitForFocus(const char* caption) {
    for (int waited = 0; waited < 5000 && !finished_; waited += 10) {
      Window focus = 0;
      int revert = 0;
      XGetInputFocus(display, &focus, &revert);
      if (focus > PointerRoot && Named(focus, caption)) return focus;
      Pause(10);
    }
    return 0;
  }

  Display* display = nullptr;
  Window dialog = 0;

 private:
  bool Named(Window window, const std::string& caption) {
    char* name = nullptr;
    bool same = XFetchName(display, window, &name) && name != nullptr && caption == name;
    if (name != nullptr) XFree(name);
    return same;
  }
  Window FindByName(Window under) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, under, &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && found == 0; ++i)
      if (Named(children[i], caption_)) found = children[i];
    if (children != nullptr) XFree(children);
    return found;
  }
  void Run() {
    display = XOpenDisplay(nullptr);
    if (display == nullptr) {
      ADD_FAILURE() << "no X display for the dialog's user";
      return;
    }
    dialog = WaitForFocus(caption_.c_str());
    if (dialog != 0) {
      actions_(*this);
      XSync(display, False);
    } else if (!finished_) {
      ADD_FAILURE() << "the dialog \"" << caption_ << "\" never had the focus";
    }
    for (int waited = 0; waited < 5000 && !finished_; waited += 10) Pause(10);
    if (!finished_) {
      ADD_FAILURE() << "the dialog \"" << caption_ << "\" did not end";
      Close(FindByName(DefaultRootWindow(display)));
    }
    XCloseDisplay(display);
  }
  void Close(Window window) { SendCloseRequest(display, window); }

  std::string caption_;
  std::function<void(DialogUser&)> actions_;
  std::atomic<bool> finished_{false};
  std::thread thread_;
};
