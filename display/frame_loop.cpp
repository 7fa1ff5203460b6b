/*
 * Alternates between messages and frames on one thread: a waiting message is handled first, and a
 * frame is drawn only when none is left. FrameTimerNow paces it, so StartFrameTimer must have run.
 */
#include "frame_loop.h"

#include "../scene/frame.h"
#include "frame_timer.h"

const int FrameSpacing = 5;
float frameStart = 0.0f;

void RunFrameLoop(HDC deviceContext) {
  MSG message;
  for (;;) {
    if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) return;
      TranslateMessage(&message);
      DispatchMessageA(&message);
      continue;
    }
    frameStart = static_cast<float>(FrameTimerNow());
    DrawFrame();
    SwapBuffers(deviceContext);
    // A busy wait, compared in double precision against the single-precision start.
    const double target = static_cast<double>(FrameSpacing) * 2.0 + static_cast<double>(frameStart);
    // With a spacing of 5, a frame begun at 1200 ms holds until 1210 ms.
    while (target > FrameTimerNow()) {
    }
  }
}
