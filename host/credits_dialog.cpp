#include "credits_dialog.h"

INT_PTR CALLBACK CreditsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      // The system then gives the focus to the default button, OK.
      return TRUE;
    case WM_COMMAND: {
      WORD id = LOWORD(wParam);
      if (id == IDOK || id == IDCANCEL) EndDialog(dialog, id);
      return FALSE;
    }
    default: return FALSE;
  }
}
