// A dialog and the windows around it under a private Xvfb: the owner's
// activation as Windows gives it (sent from DialogBoxParamA itself, never
// again from X's focus events), and where the dialog opens.
#include <gtest/gtest.h>
// After gtest: Xlib's macros would break its templates.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "../../platform/linux/layer.h"
#include "../../platform/linux/x11/connection.h"
#include "../support/dialog_user.h"

namespace {

std::vector<std::string> happened;

// The owner's procedure keeps its activation messages, in order with the rest.
LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const char* name = message == WM_NCACTIVATE    ? "WM_NCACTIVATE"
                     : message == WM_ACTIVATE    ? "WM_ACTIVATE"
                     : message == WM_ACTIVATEAPP ? "WM_ACTIVATEAPP"
                                                 : nullptr;
  if (name != nullptr) happened.push_back(std::string(name) + " " + std::to_string(LOWORD(wParam)));
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeOwner(int x, int y, int width, int height) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSA c = {};
    c.lpfnWndProc = OwnerProc;
    c.lpszClassName = "DialogOwner";
    registered = RegisterClassA(&c) != 0;
  }
  return CreateWindowExA(0, "DialogOwner", "Owner", WS_POPUP | WS_VISIBLE, x, y, width, height, nullptr, nullptr,
                         nullptr, nullptr);
}

// Turns what X has sent into messages for a while, as the saver's loop would.
void PumpFor(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    XSync(LayerXDisplay(), False);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

enum class Ending { FromInitDialog, FromATimer };
Ending ending = Ending::FromATimer;

INT_PTR CALLBACK RecordingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    happened.push_back("WM_INITDIALOG");
    if (ending == Ending::FromInitDialog)
      EndDialog(dialog, IDOK);
    else
      SetTimer(dialog, 1, 50, nullptr);
    return TRUE;
  }
  if (message == WM_TIMER) {
    happened.push_back("WM_TIMER");
    EndDialog(dialog, IDOK);
    return TRUE;
  }
  if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) EndDialog(dialog, IDCANCEL);
  return FALSE;
}

class DialogFocus : public testing::Test {
 protected:
  void SetUp() override {
    setenv("DRALIN_COMPONENTS", DRALIN_TEST_COMPONENTS "/dialog", 1);
    module = LoadLibraryA("PASSWORD.CPL");
    ASSERT_NE(module, nullptr);
  }
  void TearDown() override {
    FreeLibrary(module);
    unsetenv("DRALIN_COMPONENTS");
  }
  HMODULE module = nullptr;
};

TEST_F(DialogFocus, TheOwnersActivationIsSentOnceAndBeforeDialogBoxParamAReturns) {
  struct Case {
    const char* what;
    Ending ending;
    std::vector<std::string> expected;
  } cases[] = {
      {"ended by WM_INITDIALOG: never shown, nothing changes", Ending::FromInitDialog, {"WM_INITDIALOG", "returned"}},
      {"ended by a timer: deactivated when shown, activated when ended",
       Ending::FromATimer,
       {"WM_INITDIALOG", "WM_NCACTIVATE 0", "WM_ACTIVATE 0", "WM_ACTIVATEAPP 0", "WM_TIMER", "WM_NCACTIVATE 1",
        "WM_ACTIVATE 1", "WM_ACTIVATEAPP 1", "returned"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND owner = MakeOwner(100, 100, 400, 300);
    ASSERT_NE(owner, nullptr);
    ShowWindow(owner, SW_SHOW);
    // The owner has the focus, and has heard so from X.
    happened.clear();
    for (int waited = 0; waited < 2000 && happened.empty(); waited += 20) PumpFor(20);
    ASSERT_EQ(happened, (std::vector<std::string>{"WM_NCACTIVATE 1", "WM_ACTIVATE 1", "WM_ACTIVATEAPP 1"}));

    happened.clear();
    ending = c.ending;
    {
      DialogUser user("Test Password", [](DialogUser&) {});
      EXPECT_EQ(DialogBoxParamA(module, MAKEINTRESOURCEA(100), owner, RecordingDialogProc, 0), IDOK);
    }
    happened.push_back("returned");
    // X's own news of those focus changes comes late, and is not told again.
    PumpFor(300);
    EXPECT_EQ(happened, c.expected);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(LayerXDisplay(), &focus, &revert);
    EXPECT_EQ(focus, LayerWindowId(owner)) << "the focus is back with the owner";

    // A later change of the focus from outside is news again.
    happened.clear();
    XSetInputFocus(LayerXDisplay(), PointerRoot, RevertToPointerRoot, CurrentTime);
    for (int waited = 0; waited < 2000 && happened.size() < 3; waited += 20) PumpFor(20);
    EXPECT_EQ(happened, (std::vector<std::string>{"WM_NCACTIVATE 0", "WM_ACTIVATE 0", "WM_ACTIVATEAPP 0"}));
    DestroyWindow(owner);
  }
}

// Where the dialog is while it shows, seen from a timer in it.
struct Seen {
  int x = 0, y = 0, width = 0, height = 0;
  RECT position = {};  // the template's position in pixels, by MapDialogRect
  bool aboveOwner = false;
};
Seen seen;
Window ownerWindow = 0;

INT_PTR CALLBACK PlacementProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    seen.position = RECT{20, 10, 20, 10};  // template 120's
    MapDialogRect(dialog, &seen.position);
    SetTimer(dialog, 1, 20, nullptr);
    return TRUE;
  }
  if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) EndDialog(dialog, IDCANCEL);
  if (message != WM_TIMER) return FALSE;
  Display* d = LayerXDisplay();
  Window window = LayerWindowId(dialog), child = 0;
  XWindowAttributes a;
  XGetWindowAttributes(d, window, &a);
  XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &seen.x, &seen.y, &child);
  seen.width = a.width;
  seen.height = a.height;
  // The root's children run from the bottom of the stack to its top.
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count);
  int ownerAt = -1, dialogAt = -1;
  for (unsigned i = 0; i < count; ++i) {
    if (children[i] == ownerWindow) ownerAt = static_cast<int>(i);
    if (children[i] == window) dialogAt = static_cast<int>(i);
  }
  if (children != nullptr) XFree(children);
  seen.aboveOwner = ownerWindow == 0 || (ownerAt >= 0 && dialogAt > ownerAt);
  EndDialog(dialog, IDOK);
  return TRUE;
}

// As Windows places a dialog: DS_CENTER (template 100) centres it on the
// owner's monitor, here the screen, owned or not; without it (template 120)
// the template's position counts from the owner's corner, else from the
// screen's. Either way the dialog stays on the screen.
TEST_F(DialogFocus, PlacedAsItsTemplateSaysAndKeptOnTheScreen) {
  // The private Xvfb's screen is 1024 x 768.
  enum Expect { centre, corner, screenEdge };
  struct Case {
    const char* what;
    int templateId;
    bool owned;
    int x, y, width, height;  // the owner's
    Expect expect;
    int atX, atY;  // the dialog's centre, or its top-left corner less the template's position
  } cases[] = {
      {"centred, owned: on the owner's monitor", 100, true, 100, 120, 400, 300, centre, 512, 384},
      {"centred, unowned: on the screen", 100, false, 0, 0, 0, 0, centre, 512, 384},
      {"placed from the owner's corner", 120, true, 200, 150, 400, 300, corner, 200, 150},
      {"placed, unowned: from the screen's corner", 120, false, 0, 0, 0, 0, corner, 0, 0},
      {"placed near the screen's corner", 120, true, 900, 700, 100, 60, screenEdge, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND owner = c.owned ? MakeOwner(c.x, c.y, c.width, c.height) : nullptr;
    ownerWindow = c.owned ? LayerWindowId(owner) : 0;
    if (owner != nullptr) ShowWindow(owner, SW_SHOW);
    seen = Seen{};
    {
      DialogUser user(c.templateId == 100 ? "Test Password" : "Test Placed", [](DialogUser&) {});
      EXPECT_EQ(DialogBoxParamA(module, MAKEINTRESOURCEA(c.templateId), owner, PlacementProc, 0), IDOK);
    }
    ASSERT_GT(seen.width, 0);
    if (c.expect == centre) {
      EXPECT_NEAR(seen.x + seen.width / 2, c.atX, 1);
      EXPECT_NEAR(seen.y + seen.height / 2, c.atY, 1);
    } else if (c.expect == corner) {
      EXPECT_GT(seen.position.left, 20) << "dialog units are more than a pixel";
      EXPECT_EQ(seen.x, c.atX + seen.position.left);
      EXPECT_EQ(seen.y, c.atY + seen.position.top);
    } else {
      EXPECT_EQ(seen.x + seen.width, 1024);
      EXPECT_EQ(seen.y + seen.height, 768);
    }
    EXPECT_TRUE(seen.aboveOwner);
    if (owner != nullptr) DestroyWindow(owner);
    PumpFor(50);
  }
}

// As on Windows, a message box whose owner is no window fails: 0, nothing
// shown, and its text still reaches the user, on one line.
TEST_F(DialogFocus, AMessageBoxWhoseOwnerIsNoWindowShowsNothing) {
  Display* watcher = XOpenDisplay(nullptr);
  ASSERT_NE(watcher, nullptr);
  Window gone = XCreateSimpleWindow(watcher, DefaultRootWindow(watcher), 0, 0, 50, 50, 0, 0, 0);
  XDestroyWindow(watcher, gone);
  XSelectInput(watcher, DefaultRootWindow(watcher), SubstructureNotifyMask);
  XSync(watcher, True);
  for (unsigned long owner : {77ul, gone}) {
    SCOPED_TRACE(owner);
    int result = -1;
    testing::internal::CaptureStderr();
    result = MessageBoxA(LayerHandle(owner), "Cannot do it.", "Error", MB_OK);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GetLastError(), 1400u) << "ERROR_INVALID_WINDOW_HANDLE";
    EXPECT_EQ(err, "dralin: cannot show the message box \"Error\" (its owner " + std::to_string(owner) +
                       " is not a window): Cannot do it.\n");
  }
  PumpFor(100);
  XSync(watcher, False);
  int created = 0;
  while (XPending(watcher) > 0) {
    XEvent event;
    XNextEvent(watcher, &event);
    if (event.type == CreateNotify || event.type == MapNotify) ++created;
  }
  EXPECT_EQ(created, 0);
  XCloseDisplay(watcher);
}

// A message box from a dialog's procedure: a dialog over a dialog, whose end
// gives the focus back to the one below.
TEST_F(DialogFocus, AMessageBoxOverADialog) {
  struct Place {
    int x = 0, y = 0, width = 0, height = 0;
    int CentreX() const { return x + width / 2; }
    int CentreY() const { return y + height / 2; }
  };
  static Place outer, inner;
  static int boxResult = 0;
  static std::string read;
  outer = inner = Place{};
  boxResult = 0;
  read.clear();
  DLGPROC procedure = [](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
    if (message == WM_INITDIALOG) {
      SetTimer(dialog, 1, 20, nullptr);
      return TRUE;
    }
    if (message == WM_TIMER) {
      KillTimer(dialog, 1);
      Display* d = LayerXDisplay();
      Window child = 0;
      XWindowAttributes a;
      XGetWindowAttributes(d, LayerWindowId(dialog), &a);
      XTranslateCoordinates(d, LayerWindowId(dialog), DefaultRootWindow(d), 0, 0, &outer.x, &outer.y, &child);
      outer.width = a.width;
      outer.height = a.height;
      boxResult = MessageBoxA(dialog, "Nested", "Inner", MB_OK);
      return TRUE;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
      char text[64] = "";
      GetDlgItemTextA(dialog, 112, text, sizeof text);
      read = text;
      EndDialog(dialog, LOWORD(wParam));
    }
    return FALSE;
  };
  INT_PTR result = 0;
  {
    DialogUser user("Inner", [](DialogUser& u) {
      XWindowAttributes a;
      XGetWindowAttributes(u.display, u.dialog, &a);
      Window child = 0;
      XTranslateCoordinates(u.display, u.dialog, DefaultRootWindow(u.display), 0, 0, &inner.x, &inner.y, &child);
      inner.width = a.width;
      inner.height = a.height;
      u.Tap(XK_Return);
      // Typed into the dialog below once it has the focus back.
      if (u.WaitForFocus("Test Edits") == 0) return;
      u.Type("ab");
      u.Tap(XK_Return);
    });
    result = DialogBoxParamA(module, MAKEINTRESOURCEA(110), nullptr, procedure, 0);
  }
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(boxResult, IDOK);
  EXPECT_EQ(read, "ab");
  ASSERT_GT(inner.width, 0);
  EXPECT_NEAR(inner.CentreX(), outer.CentreX(), 1);
  EXPECT_NEAR(inner.CentreY(), outer.CentreY(), 1);
}

}  // namespace
