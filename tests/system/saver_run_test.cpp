// The real program's saver runs under a private Xvfb, driven with XTest.
#include <gtest/gtest.h>
// After gtest: Xlib's macros would break its templates.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../support/run_program.h"
#include "../support/private_server.h"
#include "../support/program_under_x.h"
#include "../support/temp_folder.h"
#include "../support/trace.h"

namespace {

// Most tests here start the program as a child, wait for its window by name, send it input and
// read the end from WaitExit, where -1 means it still runs. With tracing on, the child's stderr
// lists the Windows calls it makes, and ParseTrace turns them into records whose order and
// arguments are checked. The window must be found before input is sent, or the keys would reach
// nobody. A whole trace is read only after the exit, when tear-down has been written too. The last
// test needs no window and uses RunProgram, which returns the exit code and stderr together.
const std::string program = DRALIN_EXE;

class SaverRunTest : public ProgramUnderX {
 protected:
  // This overload hides the base class's Start, so a test that needs its own environment calls
  // ProgramUnderX::Start by its full name.
  void Start(const std::vector<std::string>& arguments, bool trace = false) {
    ProgramUnderX::Start(arguments, trace ? std::vector<std::string>{"DRALIN_TRACE=1"} : std::vector<std::string>{});
  }
  Window FindSaverWindow(Window under, int ms = 5000) { return FindWindowNamed(under, "SaverWindow", ms); }
  // True when the pointer's current cursor has no visible pixel.
  bool PointerHidden() {
    // Each pixel is ARGB with alpha in bits 24 to 31, so one nonzero alpha means that something of
    // the cursor shows.
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    bool hidden = true;
    for (int i = 0; image != nullptr && i < image->width * image->height; ++i)
      if ((image->pixels[i] >> 24) != 0) hidden = false;
    if (image != nullptr) XFree(image);
    return hidden;
  }
};

TEST_F(SaverRunTest, FullScreenWindowHidesThePointerAndSetsUpInOrder) {
  Start({"/s"}, true);
  Window window = FindSaverWindow(DefaultRootWindow(display));
  ASSERT_NE(window, 0u);
  XWindowAttributes attributes;
  // The position is relative to the parent, which is the root here, so 0, 0 is the corner of the
  // screen.
  ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
  EXPECT_EQ(attributes.x, 0);
  EXPECT_EQ(attributes.y, 0);
  EXPECT_EQ(attributes.width, 800);
  EXPECT_EQ(attributes.height, 600);
  EXPECT_TRUE(attributes.override_redirect);
  Pause(300);
  EXPECT_TRUE(PointerHidden());
  Tap(XK_a);
  // The exit comes before the trace is read; otherwise the tear-down calls might be absent from
  // it.
  EXPECT_EQ(WaitExit(5000), 0);

  // Set-up and tear-down calls, in order, from the trace: by name, with the
  // arguments where they tell a set-up from its undoing.
  const std::vector<std::string> expected = {"RegisterClassA",
                                             "ChangeDisplaySettingsA(800x600x16",
                                             "CreateWindowExA",
                                             "SystemParametersInfoA(0x61, 1, ..., 0)",
                                             "GetDC",
                                             "ChoosePixelFormat",
                                             "SetPixelFormat",
                                             "wglCreateContext",
                                             "wglMakeCurrent",
                                             "ShowWindow",
                                             "QueryPerformanceFrequency",
                                             "DestroyWindow",
                                             "ChangeDisplaySettingsA(NULL, 0)",
                                             "wglMakeCurrent(0, 0)",
                                             "ReleaseDC",
                                             "wglDeleteContext",
                                             "SystemParametersInfoA(0x61, 0, ..., 0)"};
  std::set<std::string> watched;
  // Only the part before the parenthesis is kept; a name without one stays whole, since substr
  // then takes everything. Calls that appear twice in the list, as ChangeDisplaySettingsA does,
  // collapse into one entry of the set.
  for (const std::string& e : expected) watched.insert(e.substr(0, e.find('(')));
  std::vector<std::string> calls;
  for (const TraceCall& call : ParseTrace(ReadFileBytes(errPath))) {
    if (watched.count(call.name) == 0) continue;
    // The first two functions are told apart by their arguments both times. wglMakeCurrent is kept
    // whole only when it releases the context with 0, 0; the call that binds one carries handles
    // that differ between runs, so only its name is compared.
    bool shownWhole = call.name == "SystemParametersInfoA" || call.name == "ChangeDisplaySettingsA" ||
                      (call.name == "wglMakeCurrent" && call.arguments == "0, 0");
    calls.push_back(shownWhole ? call.call : call.name);
  }
  // The next line indexes the second call, so a nearly empty trace has to stop the test here.
  ASSERT_GE(calls.size(), 2u);
  // Cutting at the first comma leaves "ChangeDisplaySettingsA(800x600x16", the form in the
  // expected list.
  calls[1] = calls[1].substr(0, calls[1].find(','));  // the mode request, without its fields
  // The whole lists are compared, so a watched call that is missing, extra or out of order fails.
  EXPECT_EQ(calls, expected);
}

TEST_F(SaverRunTest, SoundLibrariesAreMappedOnlyOnceMusicIsOpened) {
  for (bool music : {false, true}) {
    SCOPED_TRACE(music ? "with the music file" : "without it");
    // Each pass gets its own drive folder, so the run without music cannot find the other's file.
    std::string drive = folder.path() + (music ? "/with" : "/without");
    mkdir(drive.c_str(), 0755);
    if (music) {
      mkdir((drive + "/scrdata").c_str(), 0755);
      std::string tone = ReadFileBytes(DRALIN_MUSIC_FIXTURE);
      // An empty read would put a useless music file in place and blur what the second pass shows.
      ASSERT_FALSE(tone.empty());
      std::FILE* out = std::fopen((drive + "/scrdata/audio.mp3").c_str(), "wb");
      ASSERT_NE(out, nullptr);
      std::fwrite(tone.data(), 1, tone.size(), out);
      std::fclose(out);
    }
    unlink(errPath.c_str());  // the last run's trace is no answer
    // SDL's dummy driver plays without a sound device, so the test does not depend on the
    // machine's audio.
    ProgramUnderX::Start({"/s"}, {"DRALIN_TRACE=1", "DRALIN_DRIVE_C=" + drive, "SDL_AUDIODRIVER=dummy"});
    // Opened, then played: by the play command SDL is there if it ever will be.
    bool played = false;
    for (int waited = 0; waited <= 10000 && !played; waited += 20) {
      // The play command is awaited in both passes: the saver sends it even when there is no file
      // to open.
      played = ReadFileBytes(errPath).find("mciSendStringA(\"play music") != std::string::npos;
      if (!played) Pause(20);
    }
    ASSERT_TRUE(played) << ReadFileBytes(errPath).substr(0, 2000);
    // The maps vanish with the process, so they are read while the saver still runs, before the
    // key below ends it.
    std::string maps = ReadFileBytes("/proc/" + std::to_string(child) + "/maps");
    // An empty or failed read would contain no SDL either and would let the pass without music
    // succeed for the wrong reason.
    ASSERT_NE(maps.find("/dralin"), std::string::npos) << "the saver's own maps";
    // Comparing with music checks both directions: mapped with the file, not mapped without it.
    EXPECT_EQ(maps.find("libSDL2_mixer-2.0.so") != std::string::npos, music);
    EXPECT_EQ(maps.find("libSDL2-2.0.so") != std::string::npos, music);
    Tap(XK_a);
    EXPECT_EQ(WaitExit(5000), 0);
  }
}

TEST_F(SaverRunTest, FullScreenEndsOnInputAndOnlyOnIt) {
  struct Case {
    const char* what;
    std::function<void()> act;
    bool ends;
  } cases[] = {
      {"50 pixels on both axes", [&] { MoveBy(50, 50); }, false},
      {"51 pixels on one axis", [&] { MoveBy(51, 0); }, true},
      {"small moves that add up",
       [&] {
         // Each step of 10 is well under the limit of 50, but six make 60, so the saver must
         // measure from a fixed point and not from the last position.
         for (int i = 0; i < 6; ++i) MoveBy(0, 10);
       },
       true},
      {"a key", [&] { Tap(XK_a); }, true},
      {"button 1", [&] { Click(1); }, true},
      {"button 2", [&] { Click(2); }, true},
      {"button 3", [&] { Click(3); }, true},
      {"Alt and a key",
       [&] {
         // Alt stays down around the whole tap, so the key arrives as a system key.
         Key(XK_Alt_L, true);
         Tap(XK_x);
         Key(XK_Alt_L, false);
       },
       false},
      {"Alt+F4",
       [&] {
         Key(XK_Alt_L, true);
         Tap(XK_F4);
         Key(XK_Alt_L, false);
       },
       false},
      {"wheel turns",
       [&] {
         // X reports wheel turns as buttons: 4 and 5 are vertical, 6 and 7 horizontal.
         Click(4);
         Click(5);
         Click(6);
         Click(7);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each run starts with the pointer where the last one left it.
    Start({"/s"});
    ASSERT_NE(FindSaverWindow(DefaultRootWindow(display)), 0u);
    Pause(300);
    c.act();
    if (c.ends) {
      EXPECT_EQ(WaitExit(5000), 0);
    } else {
      // Still running after 700 ms counts as ignored. The Return that follows must then end the
      // saver, which shows that it was still listening and not merely stuck.
      EXPECT_EQ(WaitExit(700), -1) << "ended";
      Tap(XK_Return);
      EXPECT_EQ(WaitExit(5000), 0);
    }
    // The expectations above do not stop the loop, so a saver that failed to end is removed before
    // the next case starts its own.
    Kill();
  }
}

// F10 and Alt alone are system keys, as Alt and a key are: the saver hears
// WM_SYSKEYDOWN, not WM_KEYDOWN, and runs on; their release opens the
// window's menu, which a window without one ignores. Alt and a key do not.
TEST_F(SaverRunTest, FullScreenRunsOnAfterItsSystemKeys) {
  struct Case {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> keys;  // message, virtual key, whether with Alt
    bool keyMenu;
  } cases[] = {
      {"F10", [&] { Tap(XK_F10); }, {"0x104 121", "0x105 121"}, true},
      {"Alt alone", [&] { Tap(XK_Alt_L); }, {"0x104 18 with Alt", "0x105 18"}, true},
      {"Alt and X",
       [&] {
         Key(XK_Alt_L, true);
         Tap(XK_x);
         Key(XK_Alt_L, false);
       },
       {"0x104 18 with Alt", "0x104 88 with Alt", "0x105 88 with Alt", "0x101 18"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start({"/s"}, true);
    Window window = FindSaverWindow(DefaultRootWindow(display));
    ASSERT_NE(window, 0u);
    // The message loop runs: the window has the keyboard.
    ASSERT_TRUE(WaitForErr("PeekMessageA("));
    c.act();
    std::string id = std::to_string(window);
    // Sent while the saver handles the release, after its press.
    std::string keyMenu = "DefWindowProcA(" + id + ", 0x112, 61696, 0)";
    if (c.keyMenu) {
      ASSERT_TRUE(WaitForErr(keyMenu)) << ReadFileBytes(errPath);
    } else {
      ASSERT_TRUE(WaitForErr("DefWindowProcA(" + id + ", 0x101, 18, ")) << ReadFileBytes(errPath);
      EXPECT_EQ(ReadFileBytes(errPath).find(keyMenu), std::string::npos);
    }
    EXPECT_EQ(WaitExit(0), -1) << "the key ended the saver";
    std::vector<std::string> keys;
    bool closeAsked = false;
    for (const TraceCall& call : ParseTrace(ReadFileBytes(errPath))) {
      if (call.name == "DispatchMessageA" && call.arguments.rfind(id + ", 0x10", 0) == 0) {
        // ID, MESSAGE, VK, LPARAM: key messages are 0x100 to 0x105.
        std::string rest = call.arguments.substr(id.size() + 2);
        std::string message = rest.substr(0, rest.find(','));
        if (message.size() != 5) continue;
        rest = rest.substr(message.size() + 2);
        std::string vk = rest.substr(0, rest.find(','));
        long lParam = std::stol(rest.substr(rest.find(',') + 2));
        // The context bit (29) says Alt is down.
        keys.push_back(message + " " + vk + ((lParam >> 29 & 1) != 0 ? " with Alt" : ""));
      }
      if (call.name == "PostMessageA" && call.arguments.rfind(id + ", 0x10,", 0) == 0) closeAsked = true;
    }
    EXPECT_EQ(keys, c.keys);
    EXPECT_FALSE(closeAsked);
    Tap(XK_a);
    EXPECT_EQ(WaitExit(5000), 0);
    EXPECT_NE(ReadFileBytes(errPath).find("PostMessageA(" + id + ", 0x10, 0, 0) = 1"), std::string::npos);
    Kill();
  }
}

TEST_F(SaverRunTest, SigtermRunsTheOrdinaryTearDown) {
  Start({"/s"}, true);
  ASSERT_NE(FindSaverWindow(DefaultRootWindow(display)), 0u);
  // No input is sent, so the signal alone has to bring about the restored mode and the cleared
  // running flag checked below.
  kill(child, SIGTERM);
  EXPECT_EQ(WaitExit(5000), 0);
  std::string err = ReadFileBytes(errPath);
  EXPECT_NE(err.find("ChangeDisplaySettingsA(NULL, 0)"), std::string::npos);
  EXPECT_NE(err.find("SystemParametersInfoA(0x61, 0, ..., 0)"), std::string::npos);
}

TEST_F(SaverRunTest, PreviewFillsItsParentIgnoresInputAndEndsWithIt) {
  Window root = DefaultRootWindow(display);
  Window parent = XCreateSimpleWindow(display, root, 100, 80, 320, 240, 2, 0, 0);
  XMapWindow(display, parent);
  // The parent must exist on the server before the child process is given its id.
  XSync(display, False);
  Start({"/p", std::to_string(parent)});
  Window window = FindSaverWindow(parent);
  ASSERT_NE(window, 0u);
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
  // The parent's outer size, its border included.
  EXPECT_EQ(attributes.width, 324);
  // 240 plus a border of 2 at the top and bottom is 244; the width of 324 comes about the same
  // way.
  EXPECT_EQ(attributes.height, 244);
  // The parent starts at 100, 80, so 200, 150 lies inside the preview and the cursor read below is
  // the one shown over it.
  XTestFakeMotionEvent(display, -1, 200, 150, 0);
  XFlush(display);
  Pause(300);
  EXPECT_FALSE(PointerHidden()) << "the arrow shows over the preview";
  Tap(XK_a);
  Click(1);
  Click(3);
  // A move of 100 on one axis would end a full-screen run, whose limit is 50.
  MoveBy(100, 0);
  EXPECT_EQ(WaitExit(700), -1) << "input ended the preview";
  // The server destroys a window's children with it, so the preview loses its own window here.
  XDestroyWindow(display, parent);
  XSync(display, False);
  EXPECT_EQ(WaitExit(5000), 0);
}

TEST_F(SaverRunTest, SetUpFailuresAreSaidInAWindowAndUndone) {
  struct Case {
    const char* failing;
    const char* text;
    bool undoes;           // the display mode and the running flag
    const char* lastCall;  // the last set-up call made (traced), or nullptr for none of the context's
  } cases[] = {
      {"RegisterClassA", "RegisterClass() failed:  Cannot register window class.", false, nullptr},
      {"ChoosePixelFormat", "ChoosePixelFormat() failed:  Cannot find a suitable pixel format.", true, nullptr},
      {"SetPixelFormat", "SetPixelFormat() failed:  Cannot set format specified.", true, nullptr},
      // Without a current context the scene's OpenGL calls would crash.
      {"wglCreateContext", "wglCreateContext() failed:  Cannot create a rendering context.", true, "wglCreateContext("},
      {"wglMakeCurrent", "wglMakeCurrent() failed:  Cannot activate the rendering context.", true, "wglDeleteContext("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    setenv("DRALIN_TEST_FAIL", c.failing, 1);
    Start({"/s"}, true);
    unsetenv("DRALIN_TEST_FAIL");
    // The message box: a window with the caption "Error", ended with Enter.
    Window box = FindWindowNamed(DefaultRootWindow(display), "Error");
    ASSERT_NE(box, 0u);
    EXPECT_EQ(AtomProperty(box, "_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE_DIALOG");
    XSetInputFocus(display, box, RevertToParent, CurrentTime);
    XSync(display, False);
    Tap(XK_Return);
    EXPECT_EQ(WaitExit(5000), 0);
    std::string err = ReadFileBytes(errPath);
    EXPECT_NE(err.find(std::string("dralin: Error: ") + c.text + "\n"), std::string::npos) << err;
    EXPECT_NE(err.find(std::string("MessageBoxA(0, \"") + c.text + "\", \"Error\", 0) = 1"), std::string::npos);
    EXPECT_EQ(err.find("ChangeDisplaySettingsA(NULL, 0)") != std::string::npos, c.undoes);
    EXPECT_EQ(err.find("SystemParametersInfoA(0x61, 0, ..., 0)") != std::string::npos, c.undoes);
    if (c.lastCall == nullptr) {
      EXPECT_EQ(err.find("wglCreateContext"), std::string::npos) << "the run ends before any context";
    } else {
      EXPECT_NE(err.find(c.lastCall), std::string::npos) << err;
    }
    EXPECT_EQ(err.find("ShowWindow("), std::string::npos) << "the scene was set up and shown";
  }
}

// A preview switch whose number names no window the saver can draw into: one
// line says why, nothing is shown, and the exit code is 0.
TEST_F(SaverRunTest, PreviewOfNoUsableWindowSaysWhyAndEndsWithZero) {
  Window root = DefaultRootWindow(display);
  Pixmap pixmap = XCreatePixmap(display, root, 16, 16, static_cast<unsigned>(DefaultDepth(display, 0)));
  Window inputOnly = XCreateWindow(display, root, 0, 0, 16, 16, 0, 0, InputOnly, CopyFromParent, 0, nullptr);
  XSync(display, False);
  // A second server with two screens: a window of screen 1 there.
  PrivateServer twoScreens;
  ASSERT_TRUE(twoScreens.StartXvfb(std::vector<std::string>{"640x480x24", "640x480x24"})) << twoScreens.error();
  Display* other = XOpenDisplay(twoScreens.display().c_str());
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(ScreenCount(other), 2);
  Window onScreen1 = XCreateSimpleWindow(other, RootWindow(other, 1), 0, 0, 100, 100, 0, 0, 0);
  XMapWindow(other, onScreen1);
  XSync(other, False);

  const std::string noNumber =
      "cannot draw into window 0: a preview needs the decimal id of an X window (text or nothing reads as 0)";
  struct Case {
    std::vector<std::string> arguments;
    std::string said;  // after "dralin: "
    std::string display;
  } cases[] = {
      {{"/p", "0"}, noNumber, ""},
      {{"/p"}, noNumber, ""},
      {{"/p", "pane"}, noNumber, ""},
      {{"/p", "123456789"}, "cannot draw into window 123456789: it is not a window", ""},
      {{"/p", "4294967295"}, "cannot draw into window 4294967295: it is not a window", ""},
      {{"/p", std::to_string(pixmap)}, "cannot draw into window " + std::to_string(pixmap) + ": it is not a window", ""},
      {{"/p", std::to_string(inputOnly)},
       "cannot draw into window " + std::to_string(inputOnly) + ": it is an InputOnly window, which nothing can draw into",
       ""},
      {{"/p", std::to_string(onScreen1)},
       "cannot draw into window " + std::to_string(onScreen1) + ": it is on screen 1, the saver's OpenGL visual on screen 0",
       twoScreens.display()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.size() > 1 ? c.arguments[1] : "no number");
    std::vector<std::string> environment = {"DRALIN_REGISTRY=" + folder.path() + "/none.reg", "DRALIN_TRACE="};
    if (!c.display.empty()) environment.push_back("DISPLAY=" + c.display);
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    ProgramResult result = RunProgram(argv, environment);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "dralin: " + c.said + "\n");
  }
  XCloseDisplay(other);
  XFreePixmap(display, pixmap);
  XDestroyWindow(display, inputOnly);
}

// Where the X focus goes while the full-screen saver holds the keyboard grab
// tells nothing: every key still comes to it (under Xwayland the focus goes
// back to None at once). When another program holds the keyboard, the focus
// leaving is a real loss, and the saver ends.
TEST_F(SaverRunTest, FocusLeavingEndsTheSaverOnlyWhenItLacksTheKeyboard) {
  Window root = DefaultRootWindow(display);
  XSetWindowAttributes set = {};
  set.override_redirect = True;
  Window elsewhere = XCreateWindow(display, root, 900, 700, 50, 50, 0, CopyFromParent, InputOutput, CopyFromParent,
                                   CWOverrideRedirect, &set);
  XMapWindow(display, elsewhere);
  XSync(display, False);
  for (bool keyboardHeldElsewhere : {false, true}) {
    SCOPED_TRACE(keyboardHeldElsewhere ? "another program holds the keyboard" : "the saver holds the keyboard");
    if (keyboardHeldElsewhere) {
      ASSERT_EQ(XGrabKeyboard(display, elsewhere, False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
    }
    XSync(display, False);
    Start({"/s"});
    Window window = FindSaverWindow(root);
    ASSERT_NE(window, 0u);
    // The saver has taken the focus; then it moves away, as a window manager
    // would move it, three ways.
    Window focus = 0;
    int revert = 0;
    for (int waited = 0; waited < 5000 && focus != window; waited += 20) {
      Pause(20);
      XGetInputFocus(display, &focus, &revert);
    }
    ASSERT_EQ(focus, window);
    for (Window to : {elsewhere, static_cast<Window>(None), static_cast<Window>(PointerRoot)}) {
      XSetInputFocus(display, to, RevertToNone, CurrentTime);
      XSync(display, False);
      Pause(100);
    }
    if (keyboardHeldElsewhere) {
      EXPECT_EQ(WaitExit(5000), 0) << "the focus left while another program held the keyboard";
      XUngrabKeyboard(display, CurrentTime);
      XSync(display, False);
    } else {
      EXPECT_EQ(WaitExit(1000), -1) << "the saver ended although it held the keyboard";
      Tap(XK_a);
      EXPECT_EQ(WaitExit(5000), 0);
    }
    Kill();
  }
  XDestroyWindow(display, elsewhere);
}

}  // namespace
