// The real saver, full screen under a private Xvfb, with a password verifier
// that asks through the layer's dialogs from its own resources: one check for
// one key, the dialog above the saver, the typed text reaching the verifier by
// the keyboard and never the trace.
#include <gtest/gtest.h>
// After gtest: Xlib's macros would break its templates.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <string>
#include <vector>

#include "../support/program_under_x.h"
#include "../support/run_program.h"
#include "../support/temp_folder.h"
#include "../support/trace.h"

namespace {

class PasswordDialogTest : public ProgramUnderX {
 protected:
  void StartSaver() {
    Start({"/s"}, {"DRALIN_REGISTRY=" + registry, "DRALIN_COMPONENTS=" DRALIN_TEST_COMPONENTS "/dialog",
                   "DRALIN_TEST_RECORD=" + record, "DRALIN_TRACE=1"});
  }
  // The verifier's dialog, once it has the keyboard.
  Window AskingDialog(int ms = 5000) {
    for (int waited = 0; waited <= ms; waited += 20) {
      Window focus = 0;
      int revert = 0;
      XGetInputFocus(display, &focus, &revert);
      char* name = nullptr;
      bool asking = focus > PointerRoot && XFetchName(display, focus, &name) && name != nullptr &&
                    std::string(name) == "Test Password";
      if (name != nullptr) XFree(name);
      if (asking) return focus;
      Pause(20);
    }
    return 0;
  }
  void Type(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) Tap(static_cast<KeySym>(*p));
  }
  std::vector<std::string> Recorded() { return SplitLines(ReadFileBytes(record)); }

  std::string record = folder.path() + "/record.txt";
  std::string registry = folder.Write(
      "user.reg",
      "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Screen Savers]\r\n"
      "\"Password Delay\"=dword:00000000\r\n");
};

TEST_F(PasswordDialogTest, OneCheckForOneKeyAndTheTypedTextNeverTraced) {
  StartSaver();
  Window root = DefaultRootWindow(display);
  Window saver = FindWindowNamed(root, "SaverWindow");
  ASSERT_NE(saver, 0u);
  Pause(300);
  Tap(XK_a);
  Window dialog = AskingDialog();
  ASSERT_NE(dialog, 0u);

  // Owned by the saver's window: centred on its 800 x 600, and the top of the screen's stack.
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(display, dialog, &a));
  EXPECT_NEAR(a.x + a.width / 2, 400, 1);
  EXPECT_NEAR(a.y + a.height / 2, 300, 1);
  Window rootReturn, parent, *children = nullptr;
  unsigned count = 0;
  ASSERT_TRUE(XQueryTree(display, root, &rootReturn, &parent, &children, &count));
  ASSERT_GT(count, 0u);
  EXPECT_EQ(children[count - 1], dialog);
  XFree(children);

  // Cancelled: refused, the saver runs on and asks nothing more for that key.
  Type("kjh");
  Tap(XK_Escape);
  EXPECT_EQ(WaitExit(800), -1);
  EXPECT_EQ(AskingDialog(0), 0u);
  std::vector<std::string> recorded = Recorded();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0], "VerifyScreenSavePwd " + std::to_string(saver) + " own-instance=1 result=2");

  // A wrong password keeps the dialog with a new prompt; the right one ends the saver.
  Tap(XK_a);
  ASSERT_NE(AskingDialog(), 0u);
  Type("wqz");
  Tap(XK_Return);
  Type("qzx");
  Tap(XK_Return);
  EXPECT_EQ(WaitExit(5000), 0);
  EXPECT_EQ(Recorded(), (std::vector<std::string>{
                            recorded[0], "text \"wqz\"", "prompt \"The password is incorrect.\"", "text \"qzx\"",
                            "VerifyScreenSavePwd " + std::to_string(saver) + " own-instance=1 result=1"}));

  std::string err = ReadFileBytes(errPath);
  for (const char* typed : {"kjh", "wqz", "qzx"}) EXPECT_EQ(err.find(typed), std::string::npos) << typed;
  int reads = 0;
  for (const TraceCall& call : ParseTrace(err)) {
    if (call.name != "GetDlgItemTextA" || call.arguments.find(", 102,") == std::string::npos) continue;
    ++reads;
    EXPECT_EQ(call.result, "***");
    EXPECT_EQ(call.details, std::vector<std::string>{"\"***\""});
  }
  EXPECT_EQ(reads, 2);
  EXPECT_NE(err.find(", 102, \"***\") = 1"), std::string::npos) << "the verifier's clearing of the edit";
  EXPECT_NE(err.find(", 101, \"The password is incorrect.\") = 1"), std::string::npos);
}

}  // namespace
