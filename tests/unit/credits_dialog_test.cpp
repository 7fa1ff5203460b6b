/*
 * Feeds the credits dialog procedure a table of messages and checks both what it returns and which
 * dialog ending shows up in the trace captured from stderr. Initialisation returns TRUE,
 * everything else FALSE.
 */
#include <gtest/gtest.h>

#include "../../host/credits_dialog.h"
#include "../support/capture.h"

namespace {

HWND const dialog = reinterpret_cast<HWND>(static_cast<UINT_PTR>(777));

TEST(CreditsDialog, OkAndCancelEndTheDialogWithTheirId) {
  struct Case {
    UINT message;
    WPARAM wParam;
    INT_PTR result;
    const char* ended;  // the EndDialog trace, or "" when the dialog stays
  } cases[] = {
      {WM_INITDIALOG, 0, TRUE, ""},
      {WM_COMMAND, IDOK, FALSE, "EndDialog(777, 1)"},
      {WM_COMMAND, IDCANCEL, FALSE, "EndDialog(777, 2)"},
      // Only the low word names the control; the notification code is ignored.
      {WM_COMMAND, (5u << 16) | IDOK, FALSE, "EndDialog(777, 1)"},
      {WM_COMMAND, (1u << 16) | IDCANCEL, FALSE, "EndDialog(777, 2)"},
      {WM_COMMAND, 3, FALSE, ""},
      {WM_COMMAND, 0xFFFF, FALSE, ""},
      {WM_COMMAND, 0x10000, FALSE, ""},
      {0x0010 /* WM_CLOSE */, IDOK, FALSE, ""},
      {0x0100 /* WM_KEYDOWN */, 0x0D, FALSE, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "message " << c.message << " wParam " << c.wParam);
    // Starts at a value no case expects, so a result left unwritten cannot pass.
    INT_PTR result = -5;
    std::string err = CaptureStderrOf([&] { result = CreditsDialogProc(dialog, c.message, c.wParam, 99); });
    EXPECT_EQ(result, c.result);
    // Cuts the trace before its return value; with no " = " the whole output is compared.
    std::string ended = err.substr(0, err.find(" = "));
    EXPECT_EQ(ended, c.ended);
  }
}

}  // namespace
