// PASSWORD.CPL: VerifyScreenSavePwd asks for the screen-saver password before
// the full-screen saver may close.
#include <algorithm>
#include <cstdio>

#include "component_ids.h"
#include "password_store.h"

namespace {

const UINT_PTR idleTimer = 1, pauseTimer = 2;
// No key for this long: the saver runs on. Keys are counted on a steady tick,
// so that nothing the trace shows follows what is typed (a timer set again at
// every key would give the password's length away).
const UINT idleMs = 30000, idleTickMs = 1000;
// After a wrong password the next try waits, 1 s at first, doubling to 8 s.
const DWORD firstPauseMs = 1000, longestPauseMs = 8000;

struct Check {
  std::string hash;
  DWORD nextPauseMs;
  bool pausing;
  bool keyed;    // a key or button since the last idle tick
  UINT quietMs;  // idle ticks without one
};

void Wrong(HWND dialog, Check& check) {
  SetDlgItemTextA(dialog, MessageText, "The password is incorrect.");
  SetDlgItemTextA(dialog, PasswordField, "");
  EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
  check.pausing = true;
  SetTimer(dialog, pauseTimer, check.nextPauseMs, nullptr);
  check.nextPauseMs = std::min(check.nextPauseMs * 2, longestPauseMs);
}

INT_PTR CALLBACK VerifyProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  static Check* check = nullptr;
  switch (message) {
    case WM_INITDIALOG:
      check = reinterpret_cast<Check*>(lParam);
      SendDlgItemMessageA(dialog, PasswordField, EM_LIMITTEXT, sizeof(PasswordText::text) - 1, 0);
      SetFocus(GetDlgItem(dialog, PasswordField));
      SetTimer(dialog, idleTimer, idleTickMs, nullptr);
      return FALSE;  // the focus is set
    case WM_TIMER:
      if (wParam == idleTimer) {
        check->quietMs = check->keyed ? 0 : check->quietMs + idleTickMs;
        check->keyed = false;
        if (check->quietMs >= idleMs) EndDialog(dialog, FALSE);
      } else if (wParam == pauseTimer) {
        KillTimer(dialog, pauseTimer);
        check->pausing = false;
        EnableWindow(GetDlgItem(dialog, IDOK), TRUE);
        SetFocus(GetDlgItem(dialog, PasswordField));
      }
      return TRUE;
    case WM_COMMAND:
      // Any key or button: the user is there.
      check->keyed = true;
      if (LOWORD(wParam) == IDOK && !check->pausing) {
        PasswordText typed;
        ReadPasswordField(dialog, PasswordField, typed);
        PasswordCheck result = CheckPassword(check->hash, typed.text);
        if (result == PasswordCheck::Matches) {
          EndDialog(dialog, TRUE);
        } else if (result == PasswordCheck::Wrong) {
          Wrong(dialog, *check);
        } else {
          // No memory for argon2id is no wrong password: no pause, and the
          // saver stays held until a check can be made.
          std::fprintf(stderr, "dralin: the password cannot be checked: not enough memory\n");
          SetDlgItemTextA(dialog, MessageText, "The password could not be checked: there is not enough memory.");
          SetDlgItemTextA(dialog, PasswordField, "");
        }
      } else if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, FALSE);
      }
      return TRUE;
    default: return FALSE;
  }
}

}  // namespace

extern "C" BOOL WINAPI VerifyScreenSavePwd(HWND window) {
  StoredPassword stored = ReadStoredPassword();
  if (!stored.inUse) return TRUE;
  if (!IsCheckableHash(stored.hash)) {
    // Imported from elsewhere, or damaged: nothing to check against, so the
    // saver is not held; the data stays until a new password is set.
    MessageBoxA(window,
                "The screen saver's password was not saved by this system and cannot be checked. "
                "Set a new one with dralin /a.",
                "Screen Saver", MB_OK);
    return TRUE;
  }
  Check check = {stored.hash, firstPauseMs, false, false, 0};
  INT_PTR result = DialogBoxParamA(GetModuleHandleA("PASSWORD.CPL"), MAKEINTRESOURCEA(VerifyDialogId), window,
                                   VerifyProc, reinterpret_cast<LPARAM>(&check));
  return result == TRUE ? TRUE : FALSE;
}
