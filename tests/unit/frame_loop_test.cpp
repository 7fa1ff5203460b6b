// The frame loop's pacing and message handling, with the layer's test clock,
// on a window of the layer's window table without an X server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../display/frame_loop.h"
#include "../../display/frame_timer.h"
#include "../support/capture.h"
#include "../support/trace.h"

namespace {

int dispatched = 0;
LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= 0x400) ++dispatched;
  return DefWindowProcA(window, message, wParam, lParam);
}

class FrameLoopTest : public testing::Test {
 protected:
  void SetUp() override {
    LayerTestSetNoServer(true);
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = CountingProc;
    windowClass.lpszClassName = "Counting";
    RegisterClassA(&windowClass);
    window = CreateWindowExA(0, "Counting", "w", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // Start the timer at counter 0 on a 1024 Hz counter: exact tick lengths.
    LayerTestSetClock(TRUE, 1024, 0, 0);
    StartFrameTimer();
  }
  void TearDown() override {
    LayerTestSetClockStep(0);
    LayerTestUseRealClock();
    DestroyWindow(window);
    LayerTestSetNoServer(false);
  }

  // The trace of a loop run: what kinds of call came in which order.
  std::vector<std::string> Run(int frames) {
    LayerTestQuitAfterIdlePeeks(frames);
    std::string err = CaptureStderrOf([&] { RunFrameLoop(GetDC(window)); });
    std::vector<std::string> calls;
    for (const TraceCall& call : ParseTrace(err)) {
      std::string name = call.name;
      if (name != "PeekMessageA" && name != "TranslateMessage" && name != "DispatchMessageA" &&
          name != "QueryPerformanceCounter" && name != "SwapBuffers")
        continue;
      if (name == "PeekMessageA") name += call.result == "1" ? " message" : " empty";
      calls.push_back(name);
    }
    return calls;
  }
  static int CountAfterSwap(const std::vector<std::string>& calls, int swap) {
    int seen = 0, reads = 0;
    for (const std::string& c : calls) {
      if (c == "SwapBuffers")
        ++seen;
      else if (seen == swap && c == "QueryPerformanceCounter")
        ++reads;
      else if (seen == swap && c == "PeekMessageA empty")
        break;
    }
    return reads;
  }

  HWND window = nullptr;
};

TEST_F(FrameLoopTest, MessagesFirstAndQuitWithoutDispatch) {
  for (UINT m = 0x400; m < 0x403; ++m) PostMessageA(window, m, 0, 0);
  LayerTestSetClockStep(5);
  std::vector<std::string> calls = Run(1);
  EXPECT_EQ(dispatched, 3);
  // The three messages are dispatched before the one frame; the quit is not.
  std::vector<std::string> upToFrame(calls.begin(), calls.begin() + 10);
  EXPECT_EQ(upToFrame, (std::vector<std::string>{"PeekMessageA message", "TranslateMessage", "DispatchMessageA",
                                                 "PeekMessageA message", "TranslateMessage", "DispatchMessageA",
                                                 "PeekMessageA message", "TranslateMessage", "DispatchMessageA",
                                                 "PeekMessageA empty"}));
  EXPECT_EQ(calls.back(), "PeekMessageA message");
  int swaps = 0;
  for (const std::string& c : calls) swaps += c == "SwapBuffers";
  EXPECT_EQ(swaps, 1);
}

TEST_F(FrameLoopTest, WaitEndsAtAReadingEqualToTheRoundedStartPlusTen) {
  // Past 2^24 ms: the frame starts at 16777240.234375 ms, stored as 16777240,
  // so the target is 16777250, met exactly by the tenth reading after it.
  LayerTestSetClock(TRUE, 1024, 17179894, 0);
  LayerTestSetClockStep(1);
  std::vector<std::string> calls = Run(1);
  EXPECT_EQ(frameStart, 16777240.0f);
  EXPECT_EQ(CountAfterSwap(calls, 1), 10);
}

TEST_F(FrameLoopTest, ALongFrameIsNotWaitedFor) {
  // Every reading is 20 ticks (19.5 ms) after the one before.
  LayerTestSetClockStep(20);
  std::vector<std::string> calls = Run(3);
  for (int frame = 1; frame <= 3; ++frame) EXPECT_EQ(CountAfterSwap(calls, frame), 1) << frame;
}

TEST_F(FrameLoopTest, ShortFramesAreSpacedTenMilliseconds) {
  LayerTestSetClockStep(1);
  Run(3);
  // Every reading is one tick (0.9765625 ms) on: the wait's last reading is the
  // 11th tick after a frame's start, and the next frame starts on the 12th.
  EXPECT_EQ(frameStart, static_cast<float>(2 * 12 * (1000.0 / 1024)));
}

}  // namespace
