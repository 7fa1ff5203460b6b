// While the full-screen saver runs it holds the whole screen: it takes the
// grabs another program held at its start once they are let go, stays above a
// window mapped over it, and no pixel of the desktop shows, neither on a
// screen without an 800 x 600 mode nor on two outputs.
#include <gtest/gtest.h>
// After gtest: Xlib's macros would break its templates.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/saver_under_fault.h"

namespace {

// Only AlreadyGrabbed is said to be another program's doing.
const char* const keyboardHeld =
    "dralin: the keyboard is not grabbed yet: another program holds it; tried again while the saver runs";
const char* const pointerHeld =
    "dralin: the pointer is not grabbed yet: another program holds it; tried again while the saver runs";

// Runs on the fixture's default server; the tests below rely on it starting at 1024x768 with no
// 800 x 600 mode to switch to.
class ScreenHold : public SaverUnderFault {};

// Asks for the X.Org server, because the test needs a second output added and a real switch to 800
// x 600.
class TwoOutputs : public SaverUnderFault {
 public:
  TwoOutputs() : SaverUnderFault(Server::kXorg) {}
};

// The ordinary end of each test here. The ASSERT leaves only this helper, so a saver that runs on
// skips the checks below it while the calling test continues.
void EndWithKey(SaverUnderFault& f) {
  f.Tap(XK_a);
  ASSERT_TRUE(f.saver.WaitEnd(5000)) << "a key did not end the saver";
  EXPECT_EQ(f.saver.Describe(), "exited with 0");
  f.ExpectScreenGivenBack();
  f.ExpectNothingWritten();
}

// A few screenshots of the whole root once the first frames are drawn: none
// may show the desktop's colour. The first that does, else the last, is kept.
void ExpectDesktopHidden(SaverUnderFault& f, unsigned long desktop, const std::string& name) {
  std::this_thread::sleep_for(std::chrono::seconds(1));
  RootShot shot;
  long shown = 0;
  // Stops at the first shot with a desktop pixel, so shot and shown belong together. If the first
  // shot counts 0 and the second 12, the loop ends there and the second is saved; if all three
  // count 0, the third is.
  for (int i = 0; i < 3 && shown == 0; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    shot = ShootRoot(f.display);
    shown = CountPixel(shot, desktop);
  }
  // Checked after the last shot: a saver that had already ended would leave the desktop in view,
  // and the pixel count would blame the wrong thing.
  ASSERT_TRUE(f.saver.Running()) << f.saver.Describe();
  std::filesystem::create_directories(DRALIN_SCREENSHOT_DIR);
  std::string path = std::string(DRALIN_SCREENSHOT_DIR) + "/" + name;
  // Written before the count is judged, and on success too, so the path named in the failure
  // message has its picture.
  EXPECT_TRUE(WritePng(f.display, shot, path)) << path;
  EXPECT_EQ(shown, 0) << "pixels of the desktop show on the " << shot.width << " x " << shot.height << " root; see "
                      << path;
}

TEST_F(ScreenHold, GrabsAnotherProgramHeldAtTheStartAreTakenWhenItLetsGo) {
  // X grabs belong to the client that made them, so a second connection stands in for the other
  // program.
  Display* other = XOpenDisplay(server.display().c_str());
  ASSERT_NE(other, nullptr);
  Window root = DefaultRootWindow(other);
  ASSERT_EQ(XGrabKeyboard(other, root, False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
  ASSERT_EQ(XGrabPointer(other, root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime),
            GrabSuccess);
  XSync(other, False);
  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(StartFullScreen());
  // Counted from before the launch, so the two seconds include the saver's start-up.
  std::this_thread::sleep_until(started + std::chrono::seconds(2));
  ASSERT_TRUE(saver.Running()) << "the saver ended while the other program held the grabs: " << saver.Describe();

  XUngrabKeyboard(other, CurrentTime);
  XUngrabPointer(other, CurrentTime);
  XSync(other, False);
  // The other connection has just let go, so grabs found held now are the saver's. It is polled
  // because the saver takes them on a later retry.
  EXPECT_TRUE(WaitUntil(1000, [&] { return GrabsHeldElsewhere(display); }))
      << "1 s after the other program let go the saver does not hold both grabs";
  EndWithKey(*this);
  // Exactly one line although the grab is tried repeatedly; counted after the exit, when stderr is
  // complete.
  EXPECT_EQ(CountLines(Errors(), keyboardHeld), 1) << "stderr: " << Errors().substr(0, 2000);
  EXPECT_EQ(CountLines(Errors(), pointerHeld), 1) << "stderr: " << Errors().substr(0, 2000);
  XCloseDisplay(other);
}

TEST_F(ScreenHold, AWindowMappedOverTheSaverGoesBelowItAgain) {
  ASSERT_TRUE(StartFullScreen());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Display* other = XOpenDisplay(server.display().c_str());
  ASSERT_NE(other, nullptr);
  XSetWindowAttributes attributes = {};
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(other, DefaultScreen(other));
  Window intruder = XCreateWindow(other, DefaultRootWindow(other), 100, 100, 300, 200, 0, CopyFromParent, InputOutput,
                                  CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  // Raised on mapping, so the intruder starts on top and the saver has to act to get above it.
  XMapRaised(other, intruder);
  XSync(other, False);

  // Every viewable top-level window of the saver's is above the intruder.
  std::string order;
  // The stack runs bottom first, so a larger index is higher. With saver windows at 0 and 2 and
  // the intruder at 1, the one at 0 makes the result false. Finding no viewable saver window is
  // false too, through any, so an empty match cannot pass.
  auto saverAbove = [&] {
    std::vector<Window> stack = StackingOrder(display);
    auto intruderAt = std::find(stack.begin(), stack.end(), intruder);
    std::ostringstream seen;
    bool above = intruderAt != stack.end(), any = false;
    for (auto it = stack.begin(); it != stack.end(); ++it) {
      XWindowAttributes a;
      if (!SameClient(display, *it, saverWindow) || !XGetWindowAttributes(display, *it, &a) ||
          a.map_state != IsViewable)
        continue;
      any = true;
      seen << " saver window at " << (it - stack.begin());
      if (it < intruderAt) above = false;
    }
    seen << ", intruder at " << (intruderAt - stack.begin()) << " of " << stack.size();
    // Kept outside the lambda so that a failure prints the stacking seen by the last poll.
    order = seen.str();
    return above && any;
  };
  EXPECT_TRUE(WaitUntil(1000, saverAbove)) << "1 s after the intruder was mapped, bottom first:" << order;
  EndWithKey(*this);
  // Closed last, since closing the connection destroys the intruder.
  XCloseDisplay(other);
}

TEST_F(ScreenHold, NothingOfTheDesktopShowsOnAScreenWithoutTheMode) {
  ASSERT_EQ(modeBefore, "1024x768");
  unsigned long desktop = PaintRoot(display, 0xffff, 0, 0xffff);
  // Proves the count works: without a fully painted root, a later count of 0 would mean nothing.
  ASSERT_EQ(CountPixel(ShootRoot(display), desktop), 1024 * 768) << "the root is not painted";
  ASSERT_TRUE(StartFullScreen());
  ExpectDesktopHidden(*this, desktop, "robustness-cover-1024x768.png");
  // Read while the saver still runs, so it shows that no switch took place, not that one was
  // undone.
  EXPECT_EQ(OriginMode(display), "1024x768");
  EndWithKey(*this);
}

TEST_F(TwoOutputs, NothingOfTheDesktopShowsOnEitherOutput) {
  std::string why;
  ASSERT_TRUE(AddOutputToTheRight(display, "DUMMY1", why)) << why;
  unsigned long desktop = PaintRoot(display, 0xffff, 0, 0xffff);
  RootShot before = ShootRoot(display);
  // Two outputs of 1024 side by side make one root 2048 wide, which a single shot covers.
  ASSERT_EQ(before.width, 2048);
  ASSERT_EQ(before.height, 768);
  ASSERT_EQ(CountPixel(before, desktop), 2048 * 768) << "the root is not painted";
  // Taken again now that the layout has changed, so the baseline is the state the saver starts
  // from.
  modeBefore = OriginMode(display);
  ASSERT_EQ(modeBefore, "1024x768");

  ASSERT_TRUE(StartFullScreen());
  // The shots must come after the switch, when the first output's size has changed beside the
  // second.
  ASSERT_TRUE(WaitUntil(2000, [&] { return OriginMode(display) == "800x600"; }))
      << "no switch to 800 x 600: the mode is " << OriginMode(display);
  ExpectDesktopHidden(*this, desktop, "robustness-cover-two-outputs.png");
  EndWithKey(*this);
}

}  // namespace
