// The dialog manager's controls under a private Xvfb: edit controls typed into
// with XTest, the mask of a password, tab order, disabled buttons, the dialog
// functions and their trace, timers, static text's lines and message boxes'
// sizes. The dialogs come from the test
// verifier's own resources, as a component's would.
#include <gtest/gtest.h>
// After gtest: Xlib's macros would break its templates.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "../../platform/linux/layer.h"
#include "../../platform/linux/x11/connection.h"
#include "../../platform/linux/test_controls.h"
#include "../../platform/linux/win32_names.h"
#include "../support/capture.h"
#include "../support/dialog_user.h"
#include "../support/trace.h"

namespace {

// Dialog 100: prompt 101, masked edit 102, OK, Cancel. Dialog 110: label 111,
// plain edit 112, masked edit 113, narrow edit 114 without ES_AUTOHSCROLL, OK, Cancel.
const int askDialog = 100, editsDialog = 110;
// These ids, and the dialog-unit rectangles the tests give to PixelRect, must agree with the
// dialog templates in the module that SetUp loads.
const int passwordEdit = 102, plainEdit = 112, maskedEdit = 113, narrowEdit = 114, label = 111;

// What a test's dialog procedure is told to do and what it saw.
struct Script {
  std::function<INT_PTR(HWND)> init;          // WM_INITDIALOG's answer
  std::function<void(HWND, UINT_PTR)> timer;  // WM_TIMER
  std::function<bool(HWND, WORD)> command;    // WM_COMMAND of a button: true ends the dialog
  int readFrom = 0;                           // the edit read at OK
  std::string read;                           // its text then
  std::vector<WORD> commands;                 // buttons' commands, in order
  int changes = 0;                            // EN_CHANGE notifications
  bool commandsFromTheirControls = true;      // lParam was the control's handle each time
};
// TestProc is a plain function and finds its test through this pointer. It points at the fixture's
// state, so a test may assign a fresh Script to state between dialogs without setting the pointer
// again.
Script* script = nullptr;

INT_PTR CALLBACK TestProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: return script->init ? script->init(dialog) : TRUE;
    case WM_TIMER:
      if (script->timer) script->timer(dialog, wParam);
      return TRUE;
    case WM_COMMAND: {
      WORD id = LOWORD(wParam);
      if (HIWORD(wParam) == EN_CHANGE) ++script->changes;
      if (HIWORD(wParam) != BN_CLICKED) return TRUE;
      script->commands.push_back(id);
      if (reinterpret_cast<HWND>(lParam) != GetDlgItem(dialog, id)) script->commandsFromTheirControls = false;
      if (id == IDOK && script->readFrom != 0) {
        char text[300] = "";
        GetDlgItemTextA(dialog, script->readFrom, text, sizeof text);
        script->read = text;
      }
      bool end = script->command ? script->command(dialog, id) : (id == IDOK || id == IDCANCEL);
      if (end) EndDialog(dialog, id);
      return TRUE;
    }
    default: return FALSE;
  }
}

// The dialog's pixels now, read on the layer's own connection, so after all it drew.
struct Pixels {
  int width = 0, height = 0;
  std::vector<unsigned long> values;
  // Rows lie one after another from the top: in a picture 10 wide, (2, 1) is value 12. Nothing
  // checks the range, so x and y must lie inside.
  unsigned long At(int x, int y) const { return values[static_cast<std::size_t>(y * width + x)]; }
  // Width and height are compared as well, so two parts are equal only when they have the same
  // shape.
  bool operator==(const Pixels& other) const = default;
};
Pixels Capture(HWND dialog) {
  Display* d = LayerXDisplay();
  Window window = LayerWindowId(dialog);
  XWindowAttributes a;
  XGetWindowAttributes(d, window, &a);
  Pixels p;
  p.width = a.width;
  p.height = a.height;
  XImage* image =
      XGetImage(d, window, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) p.values.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
  XDestroyImage(image);
  return p;
}
// A control's rectangle in the dialog's pixels, from its place and size in
// dialog units, each mapped on its own as the controls are.
RECT PixelRect(HWND dialog, int x, int y, int width, int height) {
  RECT r = {x, y, width, height};
  MapDialogRect(dialog, &r);
  return RECT{r.left, r.top, r.left + r.right, r.top + r.bottom};
}
Pixels Part(const Pixels& all, const RECT& r) {
  Pixels p;
  p.width = r.right - r.left;
  p.height = r.bottom - r.top;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) p.values.push_back(all.At(x, y));
  return p;
}
int CountOf(const Pixels& p, unsigned long value) {
  int count = 0;
  for (unsigned long v : p.values) count += v == value ? 1 : 0;
  return count;
}

// Loads the module that holds the dialog templates and points script at this test's own Script. A
// test fills in state, calls Show and then checks what state and its own variables have gathered.
class DialogControls : public testing::Test {
 protected:
  void SetUp() override {
    // Set before the load, and unset in TearDown so that it does not reach the tests after this
    // one.
    setenv("DRALIN_COMPONENTS", DRALIN_TEST_COMPONENTS "/dialog", 1);
    module = LoadLibraryA("PASSWORD.CPL");
    ASSERT_NE(module, nullptr);
    script = &state;
  }
  void TearDown() override {
    script = nullptr;
    FreeLibrary(module);
    unsetenv("DRALIN_COMPONENTS");
  }
  // Blocks until the dialog ends and returns the value given to EndDialog. A DialogUser therefore
  // has to exist before the call, since its keys must arrive while this is waiting.
  INT_PTR Show(int id) { return DialogBoxParamA(module, MAKEINTRESOURCEA(id), nullptr, TestProc, 0); }

  HMODULE module = nullptr;
  Script state;
};

// A key of the keyboard that types nothing, made to type that keysym.
KeyCode SpareKeyFor(Display* display, KeySym sym) {
  int first = 0, last = 0, perCode = 0;
  XDisplayKeycodes(display, &first, &last);
  KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(first), last - first + 1, &perCode);
  KeyCode spare = 0;
  for (int code = last; code >= first && spare == 0; --code) {
    bool empty = true;
    for (int k = 0; k < perCode; ++k) empty = empty && map[(code - first) * perCode + k] == NoSymbol;
    if (empty) spare = static_cast<KeyCode>(code);
  }
  XFree(map);
  KeySym both[2] = {sym, sym};
  XChangeKeyboardMapping(display, spare, 2, both, 1);
  XSync(display, False);
  // The server tells every client of the change, this one too, and not
  // always at once (the first change of a fresh server's keymap can come
  // late); the dialog's connection hears it no later than this one.
  for (int waited = 0; waited < 2000; waited += 10) {
    XEvent event;
    if (XCheckTypedEvent(display, MappingNotify, &event) && event.xmapping.request == MappingKeyboard &&
        event.xmapping.first_keycode <= spare && spare < event.xmapping.first_keycode + event.xmapping.count)
      break;
    DialogUser::Pause(10);
  }
  return spare;
}

// Keys that type those keysyms, pressed in turn.
void TypeSpare(DialogUser& u, std::initializer_list<KeySym> syms) {
  std::vector<KeyCode> codes;
  for (KeySym sym : syms) codes.push_back(SpareKeyFor(u.display, sym));
  DialogUser::Pause(100);  // the mapping's change reaches the dialog first
  for (KeyCode code : codes) {
    XTestFakeKeyEvent(u.display, code, True, 0);
    XTestFakeKeyEvent(u.display, code, False, 0);
  }
  XFlush(u.display);
}

TEST_F(DialogControls, EditingKeysAsTyped) {
  struct Case {
    const char* what;
    int edit;
    int limit;  // EM_LIMITTEXT, 0 for none
    std::function<void(DialogUser&)> keys;
    std::string read;
  } cases[] = {
      {"the editing keys", plainEdit, 0,
       [](DialogUser& u) {
         u.Type("abc");
         for (KeySym key : {XK_Left, XK_BackSpace, XK_Home, XK_Delete, XK_End}) u.Tap(key);
         u.Type("x");
       },
       "cx"},
      {"the same in the masked edit", maskedEdit, 0,
       [](DialogUser& u) {
         u.Type("abc");
         for (KeySym key : {XK_Left, XK_BackSpace, XK_Home, XK_Delete, XK_End}) u.Tap(key);
         u.Type("x");
       },
       "cx"},
      {"moves and deletions past either end do nothing", plainEdit, 0,
       [](DialogUser& u) {
         for (KeySym key : {XK_Home, XK_Left, XK_BackSpace, XK_End, XK_Right, XK_Delete}) u.Tap(key);
         u.Type("ok");
         for (KeySym key : {XK_Right, XK_Delete, XK_Home, XK_Left, XK_BackSpace}) u.Tap(key);
       },
       "ok"},
      {"a space is text and Shift is the layout's", plainEdit, 0,
       [](DialogUser& u) {
         u.Type("a b");
         u.Shifted(XK_c);
         u.Shifted(XK_1);
       },
       "a bC!"},
      {"Ctrl combinations type nothing", plainEdit, 0,
       [](DialogUser& u) {
         u.Type("a");
         u.Key(XK_Control_L, true);
         u.Type("cv");
         u.Key(XK_Control_L, false);
       },
       "a"},
      {"EM_LIMITTEXT stops typing, also in the middle", plainEdit, 3,
       [](DialogUser& u) {
         u.Type("abcde");
         u.Tap(XK_Home);
         u.Type("z");
       },
       "abc"},
      {"ES_AUTOHSCROLL takes more than fits", plainEdit, 0, [](DialogUser& u) { u.Type(std::string(60, 'm').c_str()); },
       std::string(60, 'm')},
      {"Latin-1 from the keyboard layout", plainEdit, 0,
       [](DialogUser& u) {
         TypeSpare(u, {XK_eacute});
         u.Type("t");
       },
       "\xe9t"},
      // The euro sign, S with caron (a Latin-2 keysym) and a Unicode keysym
      // (U+2039) are Windows-1252's 0x80, 0x8A and 0x8B.
      {"the code page's characters of 0x80 to 0x9F", maskedEdit, 0,
       [](DialogUser& u) {
         TypeSpare(u, {XK_EuroSign, XK_Scaron, 0x1002039});
         u.Type("t");
       },
       "\x80\x8a\x8bt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    state = Script{};
    state.readFrom = c.edit;
    state.init = [&](HWND dialog) {
      if (c.limit != 0) SendDlgItemMessageA(dialog, c.edit, EM_LIMITTEXT, static_cast<WPARAM>(c.limit), 0);
      SetFocus(GetDlgItem(dialog, c.edit));
      return FALSE;
    };
    INT_PTR result = 0;
    {
      DialogUser user("Test Edits", [&](DialogUser& u) {
        c.keys(u);
        u.Tap(XK_Return);
      });
      result = Show(editsDialog);
    }
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(state.read, c.read);
  }

  // Without ES_AUTOHSCROLL the text stops where the control is full.
  state = Script{};
  state.readFrom = narrowEdit;
  state.init = [](HWND dialog) {
    SetFocus(GetDlgItem(dialog, narrowEdit));
    return FALSE;
  };
  {
    DialogUser user("Test Edits", [](DialogUser& u) {
      u.Type(std::string(30, 'm').c_str());
      u.Tap(XK_Return);
    });
    Show(editsDialog);
  }
  EXPECT_GT(state.read.size(), 0u);
  EXPECT_LT(state.read.size(), 30u);
  EXPECT_EQ(state.read, std::string(state.read.size(), 'm'));
}

// Where the dialog shows the refused-key note (the pixels of its tooltip
// colour), read on the user's own connection: how many, and their top row.
struct NoteSeen {
  int pixels = 0, top = -1;
};
NoteSeen NoteOf(DialogUser& u) {
  XWindowAttributes a;
  NoteSeen seen;
  if (!XGetWindowAttributes(u.display, u.dialog, &a)) return seen;
  XImage* image = XGetImage(u.display, u.dialog, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                            AllPlanes, ZPixmap);
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      if ((XGetPixel(image, x, y) & 0xFFFFFF) != 0xFFFFE1) continue;
      ++seen.pixels;
      if (seen.top < 0) seen.top = y;
    }
  }
  XDestroyImage(image);
  return seen;
}
// The note once it is there (or gone), waited for up to ms.
NoteSeen WaitForNote(DialogUser& u, bool shown, int ms = 3000) {
  NoteSeen seen = NoteOf(u);
  for (int waited = 0; waited < ms && (seen.pixels > 0) != shown; waited += 20) {
    DialogUser::Pause(20);
    seen = NoteOf(u);
  }
  return seen;
}

TEST_F(DialogControls, ACharacterTheCodePageLacksIsRefusedWithANote) {
  struct Case {
    const char* what;
    int edit;
    int top, height;  // the edit's place in dialog units
    bool waitForTheTimeOut;
  } cases[] = {
      {"a plain edit; the note goes after a while", plainEdit, 20, 12, true},
      {"a password", maskedEdit, 36, 12, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    state = Script{};
    state.readFrom = c.edit;
    RECT edit = {};
    state.init = [&](HWND dialog) {
      edit = PixelRect(dialog, 7, c.top, 166, c.height);
      SetFocus(GetDlgItem(dialog, c.edit));
      return FALSE;
    };
    NoteSeen before, refused, afterKey, again, afterTime;
    std::chrono::milliseconds lasted{0};
    {
      DialogUser user("Test Edits", [&](DialogUser& u) {
        u.Type("a");
        before = WaitForNote(u, false, 0);
        // The first change of a fresh server's keymap now and then reaches
        // the dialog after the key typed with it, which then types nothing:
        // tried again then.
        for (int tries = 0; tries < 3 && refused.pixels == 0; ++tries) {
          TypeSpare(u, {XK_Cyrillic_ze});
          refused = WaitForNote(u, true);
        }
        u.Type("b");  // the next key takes it away
        afterKey = WaitForNote(u, false);
        TypeSpare(u, {XK_Cyrillic_a});
        auto shown = std::chrono::steady_clock::now();
        again = WaitForNote(u, true);
        if (c.waitForTheTimeOut) {
          afterTime = WaitForNote(u, false, 9000);
          lasted = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - shown);
        }
        u.Tap(XK_Return);
      });
      EXPECT_EQ(Show(editsDialog), IDOK);
    }
    EXPECT_EQ(state.read, "ab") << "neither Cyrillic letter is taken";
    EXPECT_EQ(state.changes, 2) << "nor changes the text";
    EXPECT_EQ(before.pixels, 0);
    EXPECT_GT(refused.pixels, 200) << "the note shows";
    EXPECT_GT(refused.top, edit.bottom) << "below its edit";
    EXPECT_EQ(afterKey.pixels, 0);
    EXPECT_GT(again.pixels, 200);
    if (c.waitForTheTimeOut) {
      EXPECT_EQ(afterTime.pixels, 0);
      EXPECT_GE(lasted, std::chrono::milliseconds(4500));
    }
  }
}

// Each case plays keys into a new dialog 100 and checks which button ended it. The result, the
// list of commands and, for OK, the text read from the edit have to agree.
TEST_F(DialogControls, TabOrderRunsThroughTheEditAndTheButtons) {
  // Dialog 100's tab stops: the edit (which has the focus at the start), OK, Cancel.
  struct Case {
    const char* what;
    std::function<void(DialogUser&)> keys;
    INT_PTR result;
    std::string read;
  } cases[] = {
      {"Enter in the edit presses the default button",
       [](DialogUser& u) {
         u.Type("a");
         u.Tap(XK_Return);
       },
       IDOK, "a"},
      {"Tab to OK, Space",
       [](DialogUser& u) {
         u.Type("a");
         u.Tap(XK_Tab);
         u.Tap(XK_space);
       },
       IDOK, "a"},
      {"Tab twice to Cancel, Space",
       [](DialogUser& u) {
         u.Tap(XK_Tab);
         u.Tap(XK_Tab);
         u.Tap(XK_space);
       },
       IDCANCEL, ""},
      {"three Tabs come round to the edit",
       [](DialogUser& u) {
         // From the edit the focus goes to OK, to Cancel and back to the edit, so b lands there
         // and Return presses the default button.
         for (int i = 0; i < 3; ++i) u.Tap(XK_Tab);
         u.Type("b");
         u.Tap(XK_Return);
       },
       IDOK, "b"},
      {"Shift+Tab goes back to Cancel, and Enter presses the focused button",
       [](DialogUser& u) {
         // Backwards from the first tab stop wraps to the last. Return then gives IDCANCEL, though
         // OK is the default while the focus is in the edit.
         u.Shifted(XK_Tab);
         u.Tap(XK_Return);
       },
       IDCANCEL, ""},
      {"Alt+F4 in the edit is the close command, not text",
       [](DialogUser& u) {
         // The close command arrives as IDCANCEL with the Cancel button's handle, so the checks
         // below treat it like a press of that button.
         u.Type("a");
         u.Key(XK_Alt_L, true);
         u.Tap(XK_F4);
         u.Key(XK_Alt_L, false);
       },
       IDCANCEL, ""},
      {"letters on a button type nothing",
       [](DialogUser& u) {
         // The c is typed with the focus on OK. Two more Tabs pass Cancel and reach the edit,
         // where d is the only letter, so "cd" would mean that the button had passed c on.
         u.Tap(XK_Tab);
         u.Type("c");
         u.Tap(XK_Tab);
         u.Tap(XK_Tab);
         u.Type("d");
         u.Tap(XK_Return);
       },
       IDOK, "d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    state = Script{};
    state.readFrom = passwordEdit;
    INT_PTR result = 0;
    {
      DialogUser user("Test Password", c.keys);
      result = Show(askDialog);
    }
    EXPECT_EQ(result, c.result);
    // TestProc reads the edit only at OK, so after Cancel there is no text to compare.
    if (c.result == IDOK) {
      EXPECT_EQ(state.read, c.read);
    }
    // Exactly one command: a key handled twice, or a press on the way, would show as a further
    // entry.
    EXPECT_EQ(state.commands, std::vector<WORD>{static_cast<WORD>(c.result)});
    EXPECT_TRUE(state.commandsFromTheirControls);
  }
}

// Disables OK from a timer, tries Return, a click and Tab on it, then lets the first press of
// Cancel enable it again and ends with OK. Black pixels in the buttons' rectangles are counted at
// each stage to see how they are drawn.
TEST_F(DialogControls, ADisabledButtonNeitherPressesNorTakesTheFocusAndIsGrey) {
  const unsigned long black = 0;
  // A count cannot be -1, so a stage that is never reached fails its expectation below.
  int blackInOk[3] = {-1, -1, -1};  // enabled, disabled, enabled again
  int blackInCancel = -1;
  BOOL firstDisable = -1, secondDisable = -1, enable = -1;
  RECT ok = {};
  state.init = [&](HWND dialog) {
    // Kept outside the hook because the later captures and the simulated click both need it.
    ok = PixelRect(dialog, 68, 45, 50, 14);
    // Captured once shown.
    SetTimer(dialog, 1, 10, nullptr);
    return TRUE;
  };
  state.timer = [&](HWND dialog, UINT_PTR id) {
    // Stopped at its first tick, so the captures and the disabling happen once.
    KillTimer(dialog, id);
    blackInOk[0] = CountOf(Part(Capture(dialog), ok), black);
    // EnableWindow returns whether the window was disabled before the call: FALSE here, then
    // nonzero for the repeat, and nonzero again when Cancel enables the button.
    firstDisable = EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
    secondDisable = EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
    Pixels now = Capture(dialog);
    blackInOk[1] = CountOf(Part(now, ok), black);
    // Cancel is counted in the same capture, to show that only the disabled button turned grey and
    // not the whole dialog.
    blackInCancel = CountOf(Part(now, PixelRect(dialog, 123, 45, 50, 14)), black);
  };
  state.command = [&](HWND dialog, WORD id) {
    // OK ends the dialog. Cancel returns false below, so the dialog stays open for the second half
    // of the keys.
    if (id != IDCANCEL) return true;
    // Cancel, the first time, gives OK back.
    enable = EnableWindow(GetDlgItem(dialog, IDOK), TRUE);
    blackInOk[2] = CountOf(Part(Capture(dialog), ok), black);
    return false;
  };
  INT_PTR result = 0;
  {
    DialogUser user("Test Password", [&](DialogUser& u) {
      DialogUser::Pause(200);  // the timer has disabled OK
      u.Tap(XK_Return);        // OK is the default button
      u.Click((ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2);
      u.Tap(XK_Tab);  // from the edit past OK to Cancel
      u.Tap(XK_space);
      u.Shifted(XK_Tab);  // back to OK, enabled again
      u.Tap(XK_space);
    });
    result = Show(askDialog);
  }
  EXPECT_EQ(result, IDOK);
  // Return and the click on the disabled OK must leave no entry; had either worked, IDOK would
  // come first. Had Tab stopped at OK, the first Space would not have pressed Cancel.
  EXPECT_EQ(state.commands, (std::vector<WORD>{IDCANCEL, IDOK}));
  EXPECT_EQ(firstDisable, FALSE);
  EXPECT_NE(secondDisable, FALSE);
  EXPECT_NE(enable, FALSE);
  // The exact count depends on the font, so a lower bound is used for black text and an exact 0
  // only for grey.
  EXPECT_GT(blackInOk[0], 20) << "an enabled button is drawn in black";
  EXPECT_EQ(blackInOk[1], 0) << "a disabled one in grey";
  EXPECT_GT(blackInCancel, 20);
  EXPECT_GT(blackInOk[2], 20);
}

// The window's close (the close box, Alt+F4) is Cancel's command, so it is
// taken only while Cancel is enabled; a dialog whose Cancel is disabled stays.
TEST_F(DialogControls, TheCloseIsTakenOnlyWhileCancelIsEnabled) {
  struct Case {
    const char* what;
    bool cancelEnabled;
    std::function<void(DialogUser&)> close;
    std::vector<WORD> commands;
  } cases[] = {
      {"the close box, Cancel enabled", true, [](DialogUser& u) { SendCloseRequest(u.display, u.dialog); }, {IDCANCEL}},
      {"Alt+F4, Cancel enabled",
       true,
       [](DialogUser& u) {
         u.Key(XK_Alt_L, true);
         u.Tap(XK_F4);
         u.Key(XK_Alt_L, false);
       },
       {IDCANCEL}},
      {"the close box, Cancel disabled", false, [](DialogUser& u) { SendCloseRequest(u.display, u.dialog); }, {IDOK}},
      {"Alt+F4, Cancel disabled",
       false,
       [](DialogUser& u) {
         u.Key(XK_Alt_L, true);
         u.Tap(XK_F4);
         u.Key(XK_Alt_L, false);
       },
       {IDOK}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    state = Script{};
    bool enabled = c.cancelEnabled;
    state.init = [enabled](HWND dialog) {
      if (!enabled) EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
      return TRUE;
    };
    INT_PTR result = 0;
    {
      DialogUser user("Test Password", [&c](DialogUser& u) {
        c.close(u);
        // Still there after the close: Enter presses OK.
        DialogUser::Pause(300);
        u.Tap(XK_Return);
      });
      result = Show(askDialog);
    }
    EXPECT_EQ(result, c.commands.back());
    EXPECT_EQ(state.commands, c.commands);
  }
}

// Puts texts into the masked and the plain edit and compares pictures of them. No keys are needed:
// one timer tick takes the captures in turn and closes the dialog.
TEST_F(DialogControls, APasswordIsDrawnAsItsMaskAndNothingElse) {
  Pixels blank, maskedM, maskedI, plainM, plainI, plainStars;
  RECT plainRect = {}, maskedRect = {};
  state.init = [](HWND dialog) {
    SetTimer(dialog, 1, 10, nullptr);
    return TRUE;
  };
  state.timer = [&](HWND dialog, UINT_PTR id) {
    KillTimer(dialog, id);
    // No caret in either edit.
    SetFocus(GetDlgItem(dialog, IDCANCEL));
    // The two edits have the same size, 166 by 12 units, and differ only in y. That lets their
    // pictures be compared with each other, as Pixels also compares width and height.
    plainRect = PixelRect(dialog, 7, 20, 166, 12);
    maskedRect = PixelRect(dialog, 7, 36, 166, 12);
    // Taken while the edit is still empty, as the reference for "nothing drawn".
    blank = Part(Capture(dialog), maskedRect);
    // Sets a text, captures the edit and empties it again, so each picture starts from a blank
    // edit and shows one text only.
    auto shown = [&](int edit, const char* text, const RECT& r) {
      SetDlgItemTextA(dialog, edit, text);
      Pixels p = Part(Capture(dialog), r);
      SetDlgItemTextA(dialog, edit, "");
      return p;
    };
    maskedM = shown(maskedEdit, "mmmm", maskedRect);
    maskedI = shown(maskedEdit, "iiii", maskedRect);
    plainM = shown(plainEdit, "mmmm", plainRect);
    plainI = shown(plainEdit, "iiii", plainRect);
    plainStars = shown(plainEdit, "****", plainRect);
    EndDialog(dialog, IDOK);
  };
  ASSERT_EQ(Show(editsDialog), IDOK);
  EXPECT_NE(plainM, plainI) << "the capture tells the two texts apart";
  EXPECT_NE(maskedM, blank) << "the mask is drawn";
  EXPECT_EQ(maskedM, maskedI) << "and does not depend on the text";
  EXPECT_EQ(maskedM, plainStars) << "it is four stars, as the plain edit draws them";
}

// Makes the calls while WM_INITDIALOG is handled, keeps their results in seen, and checks them
// after the dialog has ended. The trace written to stderr meanwhile is then searched for the
// masked edit's texts.
TEST_F(DialogControls, TextFunctionsAndTheirTrace) {
  struct Seen {
    HWND masked, maskedAgain, plain, missing;
    BOOL setMasked, setTooLong, setLabel;
    UINT readMasked, readCut, readPlain, readLabel, readMissing;
    LRESULT length, gotMasked, setByMessage, limit;
    std::string masked7, cut, plainText, labelText, missingText, afterTooLong, afterLimit;
  } seen = {};
  state.init = [&](HWND dialog) {
    char text[300];
    seen.masked = GetDlgItem(dialog, maskedEdit);
    seen.maskedAgain = GetDlgItem(dialog, maskedEdit);
    seen.plain = GetDlgItem(dialog, plainEdit);
    seen.missing = GetDlgItem(dialog, 999);
    seen.setMasked = SetDlgItemTextA(dialog, maskedEdit, "hunter2");
    seen.readMasked = GetDlgItemTextA(dialog, maskedEdit, text, sizeof text);
    seen.masked7 = text;
    // The size of 4 includes the closing zero, so three characters, "hun", are copied and 3 is
    // returned.
    seen.readCut = GetDlgItemTextA(dialog, maskedEdit, text, 4);
    seen.cut = text;
    seen.length = SendDlgItemMessageA(dialog, maskedEdit, WM_GETTEXTLENGTH, 0, 0);
    seen.gotMasked = SendDlgItemMessageA(dialog, maskedEdit, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    // A second secret, set by message instead of by SetDlgItemTextA, so that the trace of this
    // path is searched as well.
    seen.setByMessage = SendDlgItemMessageA(dialog, maskedEdit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("swordfish"));
    SetDlgItemTextA(dialog, plainEdit, "visible");
    seen.readPlain = GetDlgItemTextA(dialog, plainEdit, text, sizeof text);
    seen.plainText = text;
    seen.setTooLong = SetDlgItemTextA(dialog, plainEdit, std::string(256, 'a').c_str());
    GetDlgItemTextA(dialog, plainEdit, text, sizeof text);
    seen.afterTooLong = text;
    // The limit of 2 is below the 7 characters already there; it restricts later typing and leaves
    // "visible" whole.
    SendDlgItemMessageA(dialog, plainEdit, EM_LIMITTEXT, 2, 0);
    seen.limit = SendDlgItemMessageA(dialog, plainEdit, EM_GETLIMITTEXT, 0, 0);
    GetDlgItemTextA(dialog, plainEdit, text, sizeof text);
    seen.afterLimit = text;
    seen.setLabel = SetDlgItemTextA(dialog, label, "The password is incorrect.");
    seen.readLabel = GetDlgItemTextA(dialog, label, text, sizeof text);
    seen.labelText = text;
    // Filled beforehand, so that an empty missingText shows that the call on an absent control
    // wrote an empty string.
    std::strcpy(text, "left over");
    seen.readMissing = GetDlgItemTextA(dialog, 999, text, sizeof text);
    seen.missingText = text;
    EndDialog(dialog, IDOK);
    return TRUE;
  };
  std::string err = CaptureStderrOf([&] { EXPECT_EQ(Show(editsDialog), IDOK); });

  EXPECT_NE(seen.masked, nullptr);
  EXPECT_EQ(seen.masked, seen.maskedAgain);
  EXPECT_NE(seen.masked, seen.plain);
  EXPECT_EQ(seen.missing, nullptr);
  // Never an X window's id, nor a window of ours.
  EXPECT_GE(reinterpret_cast<ULONG_PTR>(seen.masked), 0x20000000u);
  EXPECT_EQ(LayerFindWindow(seen.masked), nullptr);
  EXPECT_TRUE(seen.setMasked);
  EXPECT_EQ(seen.readMasked, 7u);
  EXPECT_EQ(seen.masked7, "hunter2");
  EXPECT_EQ(seen.readCut, 3u);
  EXPECT_EQ(seen.cut, "hun");
  EXPECT_EQ(seen.length, 7);
  EXPECT_EQ(seen.gotMasked, 7);
  EXPECT_EQ(seen.setByMessage, TRUE);
  EXPECT_EQ(seen.readPlain, 7u);
  EXPECT_EQ(seen.plainText, "visible");
  EXPECT_FALSE(seen.setTooLong) << "no room: refused whole";
  EXPECT_EQ(seen.afterTooLong, "visible");
  EXPECT_EQ(seen.limit, 2);
  EXPECT_EQ(seen.afterLimit, "visible") << "the limit does not cut what is there";
  EXPECT_TRUE(seen.setLabel);
  EXPECT_EQ(seen.readLabel, 26u);
  EXPECT_EQ(seen.labelText, "The password is incorrect.");
  EXPECT_EQ(seen.readMissing, 0u);
  EXPECT_EQ(seen.missingText, "");

  // The masked edit's text, and its length, never show in the trace.
  for (const char* secret : {"hunter2", "hun", "swordfish"}) EXPECT_EQ(err.find(secret), std::string::npos) << secret;
  int maskedLines = 0;
  for (const TraceCall& call : ParseTrace(err)) {
    // The control's id follows the dialog's handle in the arguments, so ", 113" picks the masked
    // edit's lines. GetDlgItem carries no text and is passed over.
    bool aboutMasked = call.arguments.find(", 113") != std::string::npos;
    if (!aboutMasked || call.name == "GetDlgItem") continue;
    ++maskedLines;
    SCOPED_TRACE(call.call);
    std::string line = CallAndResult(call);
    // Depending on the message the stars may stand in the arguments, the result or a detail, so
    // these are joined into one line to search.
    for (const std::string& detail : call.details) line += " [" + detail + "]";
    if (call.name == "GetDlgItemTextA") {
      // The result is hidden too, since the returned count would give away the password's length.
      EXPECT_EQ(call.result, "***");
      EXPECT_EQ(call.details, std::vector<std::string>{"\"***\""});
    } else if (call.name == "SetDlgItemTextA") {
      EXPECT_NE(call.arguments.find("\"***\""), std::string::npos);
    } else if (call.name == "SendDlgItemMessageA") {
      EXPECT_NE(line.find("***"), std::string::npos);
    }
  }
  // One SetDlgItemTextA, two GetDlgItemTextA and three SendDlgItemMessageA. The count guards the
  // loop against finding no lines and so checking nothing.
  EXPECT_EQ(maskedLines, 6);
  // The plain edit and the label do appear in clear, so the masking belongs to the masked edit and
  // is not applied to text in general.
  EXPECT_NE(err.find(", 112, \"visible\") = 1"), std::string::npos) << err;
  EXPECT_NE(err.find(", 112, ..., 300) = 7 [\"visible\"]"), std::string::npos) << err;
  EXPECT_NE(err.find(", 111, \"The password is incorrect.\") = 1"), std::string::npos) << err;
}

// Dark pixels: a text's strokes, a frame, an edge's shadow.
bool IsInk(unsigned long pixel) {
  return ((pixel >> 16) & 0xFF) < 0x90 && ((pixel >> 8) & 0xFF) < 0x90 && (pixel & 0xFF) < 0x90;
}
bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }
// The rows of a part of the picture that hold ink, as runs of rows (the lines of a text).
std::vector<std::pair<int, int>> InkBands(const Pixels& p, const RECT& r) {
  std::vector<std::pair<int, int>> bands;
  for (int y = r.top; y < r.bottom; ++y) {
    bool ink = false;
    for (int x = r.left; x < r.right && !ink; ++x) ink = IsInk(p.At(x, y));
    if (!ink) continue;
    if (!bands.empty() && bands.back().second == y)
      bands.back().second = y + 1;
    else
      bands.emplace_back(y, y + 1);
  }
  return bands;
}
// The rightmost column of a part that holds ink, or -1.
int RightmostInk(const Pixels& p, const RECT& r) {
  int right = -1;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (IsInk(p.At(x, y))) right = std::max(right, x);
  return right;
}

// Dialog 130: a message of two lines' room (7, 7, 186 x 16), over its OK button.
const int messageDialog = 130, messageText = 131;

// A message too long for one line of its control is broken at words inside
// it, a word too long for a line at the character, and what two lines cannot
// hold stays inside too; nothing passes the control's right edge, nothing
// shows outside it.
TEST_F(DialogControls, StaticTextWrapsAtWordsInsideItsControl) {
  struct Case {
    const char* what;
    const char* text;
    int lines;
  } cases[] = {
      {"a short message", "The password is incorrect.", 1},
      {"a save's failure, broken at a word",
       "The password could not be saved: the settings file cannot be written: No space left on device.", 2},
      {"a path with no space, broken at the character",
       "/home/someone/.config/dralin/a-folder-whose-name-is-far-too-long-for-the-line/user.reg", 2},
      {"more than two lines hold: two, the last one marked",
       "The password could not be saved: the settings file cannot be written, and the reason is so long that it "
       "takes three lines or more of this message's control to say it all.",
       2},
  };
  struct Seen {
    std::vector<std::pair<int, int>> bands;
    int rightmost = -1, outside = 0;
  };
  std::vector<Seen> seen;
  RECT text = {}, button = {};
  int lineHeight = 0;
  state.init = [](HWND dialog) {
    SetTimer(dialog, 1, 10, nullptr);
    return TRUE;
  };
  state.timer = [&](HWND dialog, UINT_PTR id) {
    KillTimer(dialog, id);
    text = PixelRect(dialog, 7, 7, 186, 16);
    button = PixelRect(dialog, 75, 30, 50, 14);
    lineHeight = PixelRect(dialog, 0, 0, 0, 8).bottom;
    // The default button's frame reaches a pixel beyond it.
    RECT framed = {button.left - 1, button.top - 1, button.right + 1, button.bottom + 1};
    for (const Case& c : cases) {
      SetDlgItemTextA(dialog, messageText, c.text);
      Pixels p = Capture(dialog);
      Seen s;
      s.bands = InkBands(p, text);
      s.rightmost = RightmostInk(p, text);
      for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
          if (IsInk(p.At(x, y)) && !Inside(text, x, y) && !Inside(framed, x, y)) ++s.outside;
      seen.push_back(s);
    }
    EndDialog(dialog, IDOK);
  };
  ASSERT_EQ(Show(messageDialog), IDOK);
  ASSERT_EQ(seen.size(), std::size(cases));
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const Case& c = cases[i];
    const Seen& s = seen[i];
    SCOPED_TRACE(c.what);
    EXPECT_EQ(s.outside, 0) << "no ink outside the message's control and the button";
    // One run of ink rows per line, each inside its own line's rows.
    ASSERT_EQ(static_cast<int>(s.bands.size()), c.lines);
    for (int line = 0; line < c.lines; ++line) {
      EXPECT_GE(s.bands[line].first, text.top + line * lineHeight) << line;
      EXPECT_LE(s.bands[line].second, text.top + (line + 1) * lineHeight) << line;
    }
    // A glyph cut by the control's edge would leave its ink in the last column.
    EXPECT_LT(s.rightmost, text.right - 1);
    EXPECT_GT(s.rightmost, text.left);
  }
}

// MessageBoxA sizes its box to its text: a short one narrow, a long one as
// wide as 5/8 of the screen allows and as many lines tall as it needs, its
// text inside the box's margins and above the OK button.
TEST_F(DialogControls, AMessageBoxIsSizedToItsText) {
  struct Case {
    const char* what;
    std::string text;
    int minLines, maxLines;
    bool atLeastTheSmallestBox = false;
  } cases[] = {
      {"short", "Done.", 1, 1, true},
      {"one long line", "The password could not be saved: the settings file cannot be written: No space left on device.",
       1, 2},
      {"a paragraph",
       "The password could not be saved because the settings file cannot be written. The folder "
                          "that holds it is full, or is on a file system mounted read-only, or this user may not "
                          "write there. Free some room or change the folder's rights, then set the password again.",
       3, 6},
      {"a word longer than the box", std::string(300, 'x'), 2, 4},
  };
  Display* d = LayerXDisplay();
  int screenWidth = DisplayWidth(d, DefaultScreen(d));
  std::vector<int> widths;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pixels p;
    DialogUser user("Sized", [&](DialogUser& u) {
      DialogUser::Pause(300);
      XWindowAttributes a;
      ASSERT_TRUE(XGetWindowAttributes(u.display, u.dialog, &a));
      XImage* image = XGetImage(u.display, u.dialog, 0, 0, static_cast<unsigned>(a.width),
                                static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
      p.width = a.width;
      p.height = a.height;
      for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) p.values.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
      XDestroyImage(image);
      u.Tap(XK_Return);
    });
    EXPECT_EQ(MessageBoxA(nullptr, c.text.c_str(), "Sized", MB_OK), IDOK);
    ASSERT_GT(p.width, 0);
    widths.push_back(p.width);
    EXPECT_LE(p.width, screenWidth * 5 / 8 + 2);
    // The button's top: the first row with a long run of its black frame.
    int buttonTop = -1;
    for (int y = 0; y < p.height && buttonTop < 0; ++y) {
      int run = 0;
      for (int x = 0; x < p.width && run < 40; ++x) run = p.At(x, y) == 0 ? run + 1 : 0;
      if (run >= 40) buttonTop = y;
    }
    ASSERT_GT(buttonTop, 0);
    std::vector<std::pair<int, int>> bands = InkBands(p, RECT{0, 0, p.width, buttonTop - 1});
    EXPECT_GE(static_cast<int>(bands.size()), c.minLines);
    EXPECT_LE(static_cast<int>(bands.size()), c.maxLines);
    // Nothing at the box's sides: the text keeps its margins, as wide as it is.
    int right = RightmostInk(p, RECT{0, 0, p.width, buttonTop - 1});
    EXPECT_LT(right, p.width - 4);
    if (!c.atLeastTheSmallestBox) {
      EXPECT_GT(right, p.width / 2) << "the box is no wider than its text needs";
    }
  }
  ASSERT_EQ(widths.size(), std::size(cases));
  EXPECT_LT(widths[0], widths[1]) << "a short text, a narrow box";
  EXPECT_GT(widths[2], screenWidth / 2) << "a long text, the widest box";
}

// What the timers of TimersOfTheDialogsLoop delivered; a timer procedure has no context of its own.
struct TimerLog {
  std::vector<UINT_PTR> messages;  // WM_TIMER's wParam, to the dialog procedure
  std::vector<LPARAM> messageProcedures;
  std::vector<HWND> procedureWindows;  // the timer procedure's calls
  std::vector<UINT> procedureMessages;
  std::vector<UINT_PTR> procedureIds;
};
TimerLog timerLog;

// Called after each tick from both sides, so whichever timer reaches its third tick last ends the
// dialog.
void EndWhenBothHaveTicked(HWND dialog) {
  if (timerLog.messages.size() >= 3 && timerLog.procedureIds.size() >= 3) EndDialog(dialog, IDOK);
}

void CALLBACK OnTick(HWND window, UINT message, UINT_PTR id, DWORD) {
  timerLog.procedureWindows.push_back(window);
  timerLog.procedureMessages.push_back(message);
  timerLog.procedureIds.push_back(id);
  // Stops the timer from inside its own procedure. It is the faster one, and without this it would
  // tick on while timer 7 finishes, making more than three entries.
  if (timerLog.procedureIds.size() == 3) KillTimer(window, id);
  EndWhenBothHaveTicked(window);
}

// Runs timer 7 by message and timer 8 by procedure side by side until each has ticked three times.
// Timer 9 is killed before the dialog's loop can deliver it, and must not appear in the log.
TEST_F(DialogControls, TimersOfTheDialogsLoop) {
  // The log is a global that OnTick can reach, so entries from an earlier run have to be cleared
  // first.
  timerLog = TimerLog{};
  UINT_PTR setSeven = 0, setEight = 0, setForNoWindow = 0;
  BOOL killNine = -1, killNineAgain = -1;
  HWND shown = nullptr;
  state.init = [&](HWND dialog) {
    // Show returns only the result, so the handle is kept here to compare with the window that
    // OnTick is given.
    shown = dialog;
    setSeven = SetTimer(dialog, 7, 30, nullptr);
    setEight = SetTimer(dialog, 8, 20, OnTick);
    SetTimer(dialog, 9, 10, nullptr);
    killNine = KillTimer(dialog, 9);
    // The second kill finds no timer and must report FALSE.
    killNineAgain = KillTimer(dialog, 9);
    // A timer without a window is refused here, with 0 as the answer.
    setForNoWindow = SetTimer(nullptr, 5, 10, nullptr);
    return TRUE;
  };
  state.timer = [&](HWND dialog, UINT_PTR id) {
    timerLog.messages.push_back(id);
    if (timerLog.messages.size() == 3) KillTimer(dialog, id);
    EndWhenBothHaveTicked(dialog);
  };
  auto start = std::chrono::steady_clock::now();
  {
    DialogUser user("Test Password", [](DialogUser&) {});
    EXPECT_EQ(Show(askDialog), IDOK);
  }
  // The time is taken from before Show, so this is a lower bound only; a slow machine may take
  // longer without failing.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90)) << "three ticks of 30 ms";
  EXPECT_EQ(setSeven, 7u);
  EXPECT_EQ(setEight, 8u);
  EXPECT_TRUE(killNine);
  EXPECT_FALSE(killNineAgain);
  EXPECT_EQ(setForNoWindow, 0u);
  EXPECT_EQ(timerLog.messages, (std::vector<UINT_PTR>{7, 7, 7}))
      << "a killed timer, and one with a procedure, send none";
  EXPECT_EQ(timerLog.procedureIds, (std::vector<UINT_PTR>{8, 8, 8}));
  EXPECT_EQ(timerLog.procedureWindows, std::vector<HWND>(3, shown));
  EXPECT_EQ(timerLog.procedureMessages, std::vector<UINT>(3, static_cast<UINT>(WM_TIMER)));
}

// Puts the layer on a test clock to show that time-outs follow its tick count and not real time.
// The first case must see no tick in 400 ms of real waiting; the second must tick long before its
// 2000 ms have really passed.
TEST_F(DialogControls, TimersFollowTheLayersTickCount) {
  struct Case {
    const char* what;
    UINT interval;
    DWORD moved;  // how far WM_INITDIALOG moves the test clock
    int ticks;
  } cases[] = {
      {"a clock that stands still: no tick, though real time passes", 100, 0, 0},
      {"a clock moved past the time-out: a tick at once", 2000, 2000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set before Show, so that SetTimer counts its time-out from tick 5000.
    LayerTestSetClock(TRUE, 1000, 0, 5000);
    state = Script{};
    int ticks = 0;
    std::chrono::steady_clock::time_point shown, ticked;
    state.init = [&](HWND dialog) {
      SetTimer(dialog, 1, c.interval, nullptr);
      // Comes after SetTimer, which has the time-out start at 5000. In the second case the clock
      // jumps to 7000, just when the 2000 ms timer is due; in the first it stays at 5000.
      LayerTestSetClock(TRUE, 1000, 0, 5000 + c.moved);
      shown = std::chrono::steady_clock::now();
      return TRUE;
    };
    state.timer = [&](HWND dialog, UINT_PTR) {
      ++ticks;
      ticked = std::chrono::steady_clock::now();
      EndDialog(dialog, IDOK);
    };
    INT_PTR result = 0;
    {
      DialogUser user("Test Password", [&](DialogUser& u) {
        // The case that ticks closes its own dialog. The other is left alone for four intervals
        // and then ended with Escape, which gives IDCANCEL.
        if (c.ticks != 0) return;
        DialogUser::Pause(4 * static_cast<int>(c.interval));
        u.Tap(XK_Escape);
      });
      result = Show(askDialog);
    }
    // Restored before the checks, so that the test clock does not stay in force for the tests that
    // follow.
    LayerTestUseRealClock();
    EXPECT_EQ(ticks, c.ticks);
    EXPECT_EQ(result, c.ticks != 0 ? IDOK : IDCANCEL);
    if (c.ticks != 0) {
      // Half the interval, 1000 ms here, leaves room for a slow machine and still rules out a
      // timer that waited out its 2000 ms in real time.
      EXPECT_LT(ticked - shown, std::chrono::milliseconds(c.interval / 2));
    }
  }
}

}  // namespace
