// A password verifier that asks as the system's component does: with a dialog
// from its own resources, found through its own instance, shown by the layer.
// It records what it read, so a test can compare it with what was typed, and
// takes "qzx" as the password.
#include <cstring>

#include "../../platform/win32.h"
#include "record.h"

namespace {

const int promptText = 101, passwordEdit = 102;
const char password[] = "qzx";

INT_PTR CALLBACK AskProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    SendDlgItemMessageA(dialog, passwordEdit, EM_LIMITTEXT, 32, 0);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  if (LOWORD(wParam) == IDCANCEL) {
    EndDialog(dialog, IDCANCEL);
  } else if (LOWORD(wParam) == IDOK) {
    char typed[64];
    GetDlgItemTextA(dialog, passwordEdit, typed, sizeof typed);
    RecordCall("text \"%s\"", typed);
    if (std::strcmp(typed, password) == 0) {
      EndDialog(dialog, IDOK);
    } else {
      SetDlgItemTextA(dialog, promptText, "The password is incorrect.");
      SetDlgItemTextA(dialog, passwordEdit, "");
      SetFocus(GetDlgItem(dialog, passwordEdit));
      char prompt[64];
      GetDlgItemTextA(dialog, promptText, prompt, sizeof prompt);
      RecordCall("prompt \"%s\"", prompt);
    }
  }
  return TRUE;
}

}  // namespace

extern "C" BOOL WINAPI VerifyScreenSavePwd(HWND window) {
  HINSTANCE self = GetModuleHandleA("PASSWORD.CPL");
  INT_PTR result = DialogBoxParamA(self, MAKEINTRESOURCEA(100), window, AskProc, 0);
  RecordCall("VerifyScreenSavePwd %lu own-instance=%d result=%ld",
             static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window)), self != nullptr ? 1 : 0,
             static_cast<long>(result));
  return result == IDOK ? TRUE : FALSE;
}
