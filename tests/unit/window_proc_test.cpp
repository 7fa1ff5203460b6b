// The saver window's closing rules, on the real message queue with the layer's
// window table (no X server), its test clock and pointer, and the test
// password components.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../../host/run_mode.h"
#include "../../host/session.h"
#include "../../host/window_proc.h"
#include "../../platform/linux/test_controls.h"
#include "../support/temp_folder.h"

namespace {

// Drives SaverWindowProc through the real message queue and watches whether the window survives. A
// test sets the clock, opens a window and posts messages; Post dispatches them before it returns,
// so the outcome can be checked on the next line. Two things carry that outcome: ended, set when
// the quit message arrives, and the record file, where the test verifier leaves a line per call.
// The session and the run mode are globals shared with the window procedure, so SetUp fills them
// before a window opens.
class ClosingRuleTest : public testing::Test {
 protected:
  void SetUp() override {
    LayerTestSetNoServer(true);
    // The static runs the registration once per process; later tests reuse the class and the
    // stored outcome.
    static bool registered = [] {
      WNDCLASSA windowClass = {};
      windowClass.lpfnWndProc = SaverWindowProc;
      windowClass.lpszClassName = "OpenGL";
      return RegisterClassA(&windowClass) != 0;
    }();
    ASSERT_TRUE(registered);
    setenv("DRALIN_TEST_RECORD", record.c_str(), 1);
    setenv("DRALIN_COMPONENTS", DRALIN_TEST_COMPONENTS "/verify_0", 1);
    runMode = ModeSaver;
    currentSession = CreateSaverSession();
    currentSession->passwordDelay = 15;
    currentSession->mouseThreshold = 50;
  }
  void TearDown() override {
    // The window goes first and the queue is emptied while the session still exists, because the
    // window procedure works on currentSession. The pump also takes the quit message away, which
    // would otherwise reach the next test.
    if (window != nullptr && !ended) DestroyWindow(window);
    Pump();
    DestroySaverSession(currentSession);
    currentSession = nullptr;
    LayerTestUseRealClock();
    unsetenv("DRALIN_TEST_RECORD");
    unsetenv("DRALIN_COMPONENTS");
    LayerTestSetNoServer(false);
  }

  void Open(DWORD startTick) {
    // The clock is set before creation, so the grace delay counts from startTick. Clearing ended
    // lets one test open several windows in turn.
    Clock(startTick);
    window = CreateWindowExA(0, "OpenGL", "SaverWindow", WS_POPUP | WS_VISIBLE, 0, 0, 80, 60, nullptr, nullptr, nullptr,
                             nullptr);
    ASSERT_NE(window, nullptr);
    ended = false;
    Pump();
  }
  void Clock(DWORD tick) { LayerTestSetClock(TRUE, 1000000000LL, 0, tick); }
  // Dispatches what is queued; the window's end shows as the quit message.
  void Pump() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        ended = true;
        // The quit message belongs to no window and is not dispatched; the loop goes on until the
        // queue is empty.
        continue;
      }
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
  void Post(UINT message, WPARAM wParam = 0) {
    PostMessageA(window, message, wParam, 0);
    // Messages that a handler posts in turn, such as a close, are also handled before this
    // returns.
    Pump();
  }
  int VerifierCalls() {
    std::string text = ReadFileBytes(record);
    int calls = 0;
    for (char c : text) calls += c == '\n';
    return calls;
  }

  TempFolder folder;
  // Built from folder, so folder has to be declared before it.
  std::string record = folder.path() + "/calls.txt";
  HWND window = nullptr;
  bool ended = false;
};

// The window closes without a password while now - start is at most delay * 1000, both in 32-bit
// unsigned arithmetic. With delay 15 and start 1000, tick 16000 gives 15000 and closes, while
// 16001 asks. Delay -1 becomes a limit of 4294966296 ms, and 4294968 * 1000 wraps to 704.
TEST_F(ClosingRuleTest, GraceDelayLimitsWithUnsignedArithmetic) {
  struct Case {
    LONG delay;
    DWORD start, now;
    bool destroyedAtOnce;
  } cases[] = {
      {15, 1000, 16000, true},  {15, 1000, 16001, false}, {15, 4294967000u, 200, true},  // the tick count wrapped: 496
                                                                                         // ms
      {0, 5000, 5000, true},    {0, 5000, 5001, false},   {-1, 0, 4294966296u, true},   {-1, 0, 4294966297u, false},
      {4294968, 0, 704, true},  // the product wraps to 704
      {4294968, 0, 705, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "delay " << c.delay << ", " << c.start << " to " << c.now);
    // The record file grows across the cases, so each one counts only its own calls.
    int before = VerifierCalls();
    currentSession->passwordDelay = c.delay;
    currentSession->closeRequested = 0;
    Open(c.start);
    Clock(c.now);
    Post(WM_KEYDOWN, 'A');
    EXPECT_EQ(ended, c.destroyedAtOnce);
    // Past the limit the verifier is asked exactly once, and its refusal keeps the window open.
    EXPECT_EQ(VerifierCalls() - before, c.destroyedAtOnce ? 0 : 1);
    EXPECT_EQ(currentSession->verifyingPassword, 0);
    // A window that survived its case is removed here, so the next case starts with a fresh one
    // and an empty queue.
    if (!ended) DestroyWindow(window);
    Pump();
  }
}

TEST_F(ClosingRuleTest, RefusalKeepsRunningFromTheNewPointerPlaceAndAsksAgain) {
  Open(0);
  POINT before = currentSession->cursorOrigin;
  // 20000 ms is past the 15000 ms grace delay, so each close attempt from here on needs the
  // verifier.
  Clock(20000);
  // The pointer moves to (10, 20): far past the threshold, so the saver asks
  // the verifier, which refuses.
  LayerTestSetCursorPos(10, 20);
  Post(WM_MOUSEMOVE);
  EXPECT_FALSE(ended);
  EXPECT_EQ(VerifierCalls(), 1);
  // The request outlives the refusal, which is why the plain WM_CLOSE further down is not ignored.
  EXPECT_EQ(currentSession->closeRequested, 1);
  // Movement is measured from where the pointer was when the verifier returned.
  EXPECT_NE(before.x, 10);
  EXPECT_EQ(currentSession->cursorOrigin.x, 10);
  EXPECT_EQ(currentSession->cursorOrigin.y, 20);
  Post(WM_MOUSEMOVE);
  EXPECT_EQ(VerifierCalls(), 1) << "no displacement from the new origin";
  // A close from another sender now goes through the rule, and asks again.
  Post(WM_CLOSE);
  EXPECT_EQ(VerifierCalls(), 2);
  // The component folder is looked up again for each question, so the open window meets the new
  // verifier.
  setenv("DRALIN_COMPONENTS", DRALIN_TEST_COMPONENTS "/verify_7", 1);
  Post(WM_RBUTTONDOWN);
  EXPECT_TRUE(ended) << "any nonzero answer is consent";
}

TEST_F(ClosingRuleTest, ForeignClosesAndSystemCommands) {
  Open(0);
  Post(WM_CLOSE);
  EXPECT_FALSE(ended) << "a close the saver did not ask for";
  for (WPARAM command : {static_cast<WPARAM>(SC_CLOSE), static_cast<WPARAM>(SC_SCREENSAVE)}) {
    // The result 0 means the command was swallowed, whether or not a password check is running.
    EXPECT_EQ(SendMessageA(window, WM_SYSCOMMAND, command, 0), 0);
    currentSession->verifyingPassword = 1;
    EXPECT_EQ(SendMessageA(window, WM_SYSCOMMAND, command, 0), 0);
    currentSession->verifyingPassword = 0;
    Pump();
    EXPECT_FALSE(ended);
  }
  // Alt+F4 reaches SC_CLOSE through default processing and is refused too.
  PostMessageA(window, WM_SYSKEYDOWN, VK_F4, 1L << 29);
  Pump();
  EXPECT_FALSE(ended);
  EXPECT_EQ(currentSession->closeRequested, 0);
}

TEST_F(ClosingRuleTest, ActivationLossRequestsAClose) {
  Open(0);
  for (UINT message :
       {static_cast<UINT>(WM_ACTIVATE), static_cast<UINT>(WM_ACTIVATEAPP), static_cast<UINT>(WM_NCACTIVATE)}) {
    SCOPED_TRACE(message);
    SendMessageA(window, message, 1, 0);
    EXPECT_EQ(currentSession->closeRequested, 0) << "gaining activation requests nothing";
    // Activation can be lost to the password dialog itself, so a loss during verification must not
    // count as a new request.
    currentSession->verifyingPassword = 1;
    SendMessageA(window, message, 0, 0);
    EXPECT_EQ(currentSession->closeRequested, 0) << "not while verifying";
    currentSession->verifyingPassword = 0;
  }
  // The high word is 1 here, so wParam as a whole is not zero; only its low word tells that the
  // window became inactive.
  SendMessageA(window, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0);
  EXPECT_EQ(currentSession->closeRequested, 1);
  // The request takes effect through the queue, and at tick 0 the grace delay still holds, so no
  // verifier is asked.
  Pump();
  EXPECT_TRUE(ended);
}

TEST_F(ClosingRuleTest, MovementThresholdsZeroAndNegative) {
  currentSession->mouseThreshold = 0;
  Open(0);
  Post(WM_MOUSEMOVE);
  EXPECT_FALSE(ended) << "no displacement";
  // Shifting the origin instead of the pointer gives a displacement of 1, which exceeds the
  // threshold 0.
  currentSession->cursorOrigin.x -= 1;
  Post(WM_MOUSEMOVE);
  EXPECT_TRUE(ended) << "one pixel";

  currentSession->mouseThreshold = -1;
  // The first window's request is still set in the shared session and would blur the second half.
  currentSession->closeRequested = 0;
  Open(0);
  // The pointer has not moved, yet a displacement of 0 is greater than -1.
  Post(WM_MOUSEMOVE);
  EXPECT_TRUE(ended) << "a negative threshold closes on the first move";
}

TEST_F(ClosingRuleTest, PreviewLeavesInputAndClosingToDefaults) {
  runMode = ModePreview;
  Open(0);
  Post(WM_KEYDOWN, 'A');
  Post(WM_LBUTTONDOWN);
  // 500 pixels is far over the threshold of 50, so only the preview mode keeps the window open.
  currentSession->cursorOrigin.x -= 500;
  Post(WM_MOUSEMOVE);
  SendMessageA(window, WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_FALSE(ended);
  EXPECT_EQ(currentSession->closeRequested, 0);
  // In saver mode a close that nobody requested is ignored; here it ends the window though
  // closeRequested is 0.
  Post(WM_CLOSE);
  EXPECT_TRUE(ended) << "default processing destroys the preview";
}

}  // namespace
