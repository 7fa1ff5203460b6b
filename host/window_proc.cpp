/*
 * Watches the saver window for activity and decides when it may close. In full-screen mode, input
 * or loss of activation goes through RequestClose, whose posted WM_CLOSE reaches ApplyClosingRule;
 * that destroys the window at once or asks the password verifier first. While the verifier runs,
 * verifyingPassword holds back further requests. currentSession must be set before the window is
 * created, because WM_CREATE writes through it.
 */
#include "window_proc.h"

#include <cstdlib>

#include "password.h"
#include "run_mode.h"

void RequestClose(SaverSession* session) {
  session->closeRequested = 1;
  // Posted, never sent: handled after the message that caused it.
  PostMessageA(session->window, WM_CLOSE, 0, 0);
}

void BeginPasswordCheck(SaverSession* session) {
  session->verifyingPassword = 1;
  // Sent after the flag is set, so the handler already sees verifyingPassword and shows the arrow.
  SendMessageA(session->window, WM_SETCURSOR, 0, 0);
}

void EndPasswordCheck(SaverSession* session) {
  session->verifyingPassword = 0;
  SendMessageA(session->window, WM_SETCURSOR, 0, 0);
  // Movement made during the check must not count against the threshold afterwards.
  GetCursorPos(&session->cursorOrigin);
}

namespace {

// WM_CLOSE in full-screen mode: at once within the grace delay, else only
// when the password verifier consents.
void ApplyClosingRule(SaverSession* session, HWND window) {
  if (session->closeRequested == 0 || session->verifyingPassword == 1) return;
  // Unsigned subtraction survives the tick wrap: from 0xFFFFFF00 to 0x100 is 512 ms.
  DWORD elapsed = GetTickCount() - session->startTick;
  // A delay of 5 gives 5000 ms, and an elapsed time of exactly 5000 still closes without a
  // password.
  DWORD limit = static_cast<DWORD>(session->passwordDelay) * 1000u;
  if (elapsed <= limit) {
    DestroyWindow(window);
    return;
  }
  BeginPasswordCheck(session);
  BOOL result = VerifySaverPassword(window);
  EndPasswordCheck(session);
  if (result != 0) DestroyWindow(window);
}

void TestMovement(SaverSession* session) {
  // Starting from the origin makes a failed GetCursorPos, which leaves the point alone, count as
  // no movement.
  POINT now = session->cursorOrigin;
  GetCursorPos(&now);
  LONG dx = std::labs(now.x - session->cursorOrigin.x);
  LONG dy = std::labs(now.y - session->cursorOrigin.y);
  if (dx > session->mouseThreshold || dy > session->mouseThreshold) RequestClose(session);
}

}  // namespace

LRESULT CALLBACK SaverWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  SaverSession* session = currentSession;
  bool fullScreen = runMode == ModeSaver;
  bool watching = fullScreen && session->verifyingPassword == 0;

  switch (message) {
    case WM_CREATE:
      session->window = window;
      GetCursorPos(&session->cursorOrigin);
      session->startTick = GetTickCount();
      break;
    case WM_DESTROY: PostQuitMessage(0); break;
    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
    case WM_NCACTIVATE:
      if (watching && LOWORD(wParam) == 0) RequestClose(session);
      break;
    case WM_CLOSE:
      if (!fullScreen) break;
      ApplyClosingRule(session, window);
      // DefWindowProcA would destroy the window on WM_CLOSE, whatever the closing rule decided.
      return 0;
    case WM_SETCURSOR: SetCursor(watching ? nullptr : LoadCursorA(nullptr, IDC_ARROW)); break;
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      if (watching) RequestClose(session);
      break;
    case WM_SYSCOMMAND:
      if (fullScreen && (wParam == SC_SCREENSAVE || wParam == SC_CLOSE)) return 0;
      break;
    case WM_MOUSEMOVE:
      if (watching) TestMovement(session);
      break;
    default: break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}
