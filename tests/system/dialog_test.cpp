// The credits dialog of the real program under a private Xvfb, driven with XTest.
#include <gtest/gtest.h>
// After gtest: Xlib's macros would break its templates.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../support/run_program.h"
#include "../support/program_under_x.h"
#include "../support/temp_folder.h"
#include "../support/x_input.h"

namespace {

// Starts the real program once for each way of leaving its credits dialog, sends it keys, clicks
// or a close request as a user would, and reads the outcome from its exit code and its trace on
// stderr. Start turns the trace on and points the settings and HOME into the test's folder; a test
// then finds the dialog by its title, acts on it and waits for the exit before Result reads the
// file. Two further tests check the window properties a window manager sees and an owner id that
// names no window.
class DialogTest : public ProgramUnderX {
 protected:
  void Start(const std::vector<std::string>& arguments) {
    ProgramUnderX::Start(arguments, {"DRALIN_REGISTRY=" + registry, "HOME=" + folder.path(), "DRALIN_TRACE=1"});
  }
  Window FindDialog() { return FindWindowNamed(DefaultRootWindow(display), "Credits"); }
  // A click at a place of the dialog given in its dialog units.
  void ClickAt(Window dialog, int x, int y) {
    XWindowAttributes a;
    XGetWindowAttributes(display, dialog, &a);
    int rootX = 0, rootY = 0;
    Window ignored;
    XTranslateCoordinates(display, dialog, a.root, 0, 0, &rootX, &rootY, &ignored);
    // 191 x 79 dialog units fill the window.
    XTestFakeMotionEvent(display, -1, rootX + x * a.width / 191, rootY + y * a.height / 79, 0);
    XTestFakeButtonEvent(display, 1, True, 0);
    XTestFakeButtonEvent(display, 1, False, 0);
    XFlush(display);
  }
  void CloseBox(Window dialog) { SendCloseRequest(display, dialog); }
  // The text after the last " = " on the line of the first DialogBoxParamA call:
  // "DialogBoxParamA(0x400000, 104, 0, ..., 0) = 2" gives "2". Bracketed details would stay in it.
  // Without such a call it is "none", which matches no expected result.
  std::string Result() {
    std::string err = ReadFileBytes(errPath);
    std::size_t at = err.find("DialogBoxParamA(");
    if (at == std::string::npos) return "none";
    std::size_t end = err.find('\n', at);
    return err.substr(err.rfind(" = ", end) + 3, end - err.rfind(" = ", end) - 3);
  }

  // The file holds the key but no values, so a setting written by the program would change its
  // bytes.
  std::string registry =
      folder.Write("user.reg", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Qe\\Skelmor Saver]\r\n");
};

// Each case is a fresh run of the program. The results are Windows' button ids: 1 is IDOK, 2 is
// IDCANCEL.
TEST_F(DialogTest, EveryWayOutGivesItsResultAndExitCodeZero) {
  struct Case {
    const char* what;
    std::function<void(Window)> act;
    const char* result;
  } cases[] = {
      {"Enter", [&](Window) { Tap(XK_Return); }, "1"},
      {"a click on OK", [&](Window d) { ClickAt(d, 159, 14); }, "1"},
      {"Esc", [&](Window) { Tap(XK_Escape); }, "2"},
      {"a click on Cancel", [&](Window d) { ClickAt(d, 159, 32); }, "2"},
      {"the close box", [&](Window d) { CloseBox(d); }, "2"},
      {"Alt+F4, the close command",
       [&](Window) {
         Key(XK_Alt_L, true);
         Tap(XK_F4);
         Key(XK_Alt_L, false);
       },
       "2"},
      {"Tab to Cancel, then Space",
       [&](Window) {
         Tap(XK_Tab);
         Tap(XK_space);
       },
       "2"},
      {"Tab to Cancel, then Enter",
       [&](Window) {
         Tap(XK_Tab);
         Tap(XK_Return);
       },
       "2"},
      {"Tab twice, back to OK, then Space",
       [&](Window) {
         // With two stops in the tab order the second Tab wraps round to OK, so Space gives 1
         // again.
         Tap(XK_Tab);
         Tap(XK_Tab);
         Tap(XK_space);
       },
       "1"},
      {"Shift+Tab to Cancel, then Space",
       [&](Window) {
         Key(XK_Shift_L, true);
         Tap(XK_Tab);
         Key(XK_Shift_L, false);
         Tap(XK_space);
       },
       "2"},
  };
  // Read once before the loop, so that a write in any of the runs shows in the comparison after
  // it.
  std::string before = ReadFileBytes(registry);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start({"/c"});
    Window dialog = FindDialog();
    ASSERT_NE(dialog, 0u);
    Pause(200);
    c.act(dialog);
    // The wait must come before Result: the call's result is known only when the dialog has ended.
    EXPECT_EQ(WaitExit(5000), 0);
    EXPECT_EQ(Result(), c.result);
  }
  EXPECT_EQ(ReadFileBytes(registry), before) << "no setting is written";
  EXPECT_EQ(ReadFileBytes(folder.path() + "/.config/dralin/user.reg"), "") << "nothing else either";
}

TEST_F(DialogTest, OwnerIsTheDialogsTransientParentAndWindowManagersSeeADialog) {
  Window owner = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 50, 50, 0, 0, 0);
  XMapWindow(display, owner);
  // The program uses another connection, so the server must have made the owner before its id is
  // handed over.
  XSync(display, False);
  for (bool withOwner : {true, false}) {
    SCOPED_TRACE(withOwner);
    Start(withOwner ? std::vector<std::string>{"/c:" + std::to_string(owner)} : std::vector<std::string>{});
    Window dialog = FindDialog();
    ASSERT_NE(dialog, 0u);
    Window transientFor = 0;
    // Zero when the property is not set, which is what the run without an owner expects.
    Status has = XGetTransientForHint(display, dialog, &transientFor);
    if (withOwner) {
      EXPECT_TRUE(has && transientFor == owner);
    } else {
      EXPECT_FALSE(has);
    }
    EXPECT_EQ(AtomProperty(dialog, "_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE_DIALOG");
    EXPECT_EQ(ClassOf(dialog), "dralin/Dralin");
    XWindowAttributes a;
    XGetWindowAttributes(display, dialog, &a);
    EXPECT_GT(a.width, 191);  // more than one pixel a dialog unit
    EXPECT_GT(a.height, 79);
    Tap(XK_Return);
    EXPECT_EQ(WaitExit(5000), 0);
  }
}

// As on Windows, DialogBoxParamA fails for an owner that is no window, and
// nothing shows.
TEST_F(DialogTest, AnOwnerThatIsNoWindowShowsNothing) {
  // This id was a real window's until the destroy, while 77 is simply a number; the program must
  // refuse both alike.
  Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 50, 50, 0, 0, 0);
  XDestroyWindow(display, gone);
  for (Window owner : {Window{77}, gone}) {
    SCOPED_TRACE(owner);
    XWindowAttributes a;
    // Xlib's default handler ends the process on an error. XGetWindowAttributes waits for its
    // reply, so the expected error arrives while this handler is still in place.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    ASSERT_EQ(XGetWindowAttributes(display, owner, &a), 0) << "no window has that id";
    XSetErrorHandler(nullptr);
    // Every window the program maps on the screen is told here.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    // True throws away events already queued, so only what happens from here on is counted.
    XSync(display, True);
    Start({"/c:" + std::to_string(owner)});
    EXPECT_EQ(WaitExit(5000), 0);
    // False keeps the events: the round trip brings in what the server sent up to the program's
    // end, and the loop below then counts it without blocking.
    XSync(display, False);
    int mapped = 0;
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify) ++mapped;
    }
    XSelectInput(display, DefaultRootWindow(display), NoEventMask);
    EXPECT_EQ(mapped, 0);
    std::string err = ReadFileBytes(errPath);
    std::string id = std::to_string(owner);
    EXPECT_NE(err.find("DialogBoxParamA(0x400000, 104, " + id + ", ..., 0) = -1 [X error: BadWindow"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("dralin: cannot show the dialog \"Credits\": its owner " + id + " is not a window\n"),
              std::string::npos)
        << err;
  }
}

}  // namespace
