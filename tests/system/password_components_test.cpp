// The real password components, PASSWORD.CPL and MPR.DLL as built beside the
// program, driven through their dialogs with XTest under a private Xvfb: what
// each answer does to the saver and to the settings file, and that the typed
// password shows nowhere.
#include "password_components.h"

namespace {

// dralin /a, one run a row, each starting from where the last left the file.
// The stored strings a check is made for: argon2id as written here, or asking
// no more of the check, read strictly; the edges of each bound.
TEST(StoredHashTest, OnlyBoundedArgon2idStringsAreChecked) {
  const std::string hash = HashOf("sesame12");
  std::size_t tagAt = hash.rfind('$'), saltAt = hash.rfind('$', tagAt - 1);
  const std::string salt = hash.substr(saltAt + 1, tagAt - saltAt - 1), tag = hash.substr(tagAt + 1);
  ASSERT_EQ(hash, "$argon2id$v=19$m=65536,t=2,p=1$" + salt + "$" + tag);
  auto with = [&](const std::string& head, const std::string& saltText, const std::string& tagText) {
    return head + "$" + saltText + "$" + tagText;
  };
  const std::string written = "$argon2id$v=19$m=65536,t=2,p=1";
  struct Case {
    std::string stored;
    bool checkable;
  } cases[] = {
      {hash, true},
      {with("$argon2id$v=19$m=8,t=1,p=1", salt, tag), true},
      {with("$argon2id$v=19$m=65536,t=3,p=1", salt, tag), false},
      {with("$argon2id$v=19$m=65537,t=2,p=1", salt, tag), false},
      {with("$argon2id$v=19$m=7,t=1,p=1", salt, tag), false},
      {with("$argon2id$v=19$m=65536,t=0,p=1", salt, tag), false},
      {with("$argon2id$v=19$m=65536,t=2,p=0", salt, tag), false},
      {with("$argon2id$v=19$m=65536,t=2,p=2", salt, tag), false},
      {with("$argon2id$v=19$m=65536,t=+2,p=1", salt, tag), false},
      {with("$argon2id$v=19$m=65536,t=2,p=1,x=1", salt, tag), false},
      {with("$argon2id$v=19$t=2,m=65536,p=1", salt, tag), false},
      {with("$argon2id$v=16$m=65536,t=2,p=1", salt, tag), false},
      {with("$argon2i$v=19$m=65536,t=2,p=1", salt, tag), false},
      {with(written, "c2FsdHNhbHQ", tag), true},  // "saltsalt": the least salt, whole bits
      {with(written, salt.substr(0, 10), tag), false},
      {with(written, salt.substr(0, 9), tag), false},
      {with(written, std::string(43, 'A'), tag), true},
      {with(written, std::string(44, 'A'), tag), false},
      {with(written, salt, tag.substr(0, 42)), false},
      {with(written, salt, tag + "A"), false},
      {with(written, salt, tag) + "$", false},
      {with(written, salt, tag) + " ", false},
      {with(written, salt + "=", tag), false},
      {with(written, std::string(salt).replace(3, 1, "\xe9"), tag), false},
      {std::string(hash).insert(20, 1, '\0'), false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(IsCheckableHash(c.stored), c.checkable);
  }
  // What is checked is checked in full: the right password, and no other.
  EXPECT_EQ(CheckPassword(hash, "sesame12"), PasswordCheck::Matches);
  EXPECT_EQ(CheckPassword(hash, "sesame13"), PasswordCheck::Wrong);
}

TEST_F(PasswordComponentsTest, ChangePasswordDialogStoresOnlyAHashAndOnlyWhenAsked) {
  enum class File { kUnchanged, kSet, kOff };
  struct Case {
    const char* what;
    const char* dialog;  // the template: 201 sets a first password, 202 asks for the old one
    const char* script;
    const char* message;  // what the dialog says before Esc; "" when it ends by itself
    File file;
    const char* password;  // the one now stored, for kSet
    const char* done;      // the box that says what was done; "" when nothing was
  } cases[] = {
      {"no password, the new ones differ", "201", "quokka71\tquokka72\n\x1b", "The new passwords do not match.",
       File::kUnchanged, "", ""},
      {"no password, a new one", "201", "sesame12\tsesame12\n", "", File::kSet, "sesame12", "The password was set.\n"},
      {"a wrong old password", "202", "wrongpw9\tnewpass1\tnewpass1\n\x1b", "The old password is incorrect.",
       File::kUnchanged, "", ""},
      {"the right old one, the new ones differ", "202", "sesame12\tnewpass1\tnewpass2\n\x1b",
       "The new passwords do not match.", File::kUnchanged, "", ""},
      {"the right old one, a new one", "202", "sesame12\tnewpass1\tnewpass1\n", "", File::kSet, "newpass1",
       "The password was changed.\n"},
      {"the right old one, an empty new one", "202", "newpass1\t\t\n", "", File::kOff, "",
       "The password was removed: the screen saver no longer asks for one.\n"},
      {"no password, empty new ones", "201", "\t\n", "", File::kOff, "",
       "No password is set: the screen saver does not ask for one.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool existed = Exists(settings);
    std::string before = Settings();
    Run({"/a"});
    ASSERT_NE(Focused("Change Password"), 0u) << Err();
    Keys(c.script);
    if (*c.done != '\0') ConfirmDone(c.done);
    ASSERT_EQ(WaitExit(5000), 0);

    std::string err = Err(), text = Settings();
    EXPECT_EQ(Count(err, "DialogBoxParamA("), 1);
    EXPECT_EQ(Count(err, "dralin: Change Password: "), *c.done != '\0' ? 1 : 0) << "what was done, said once";
    EXPECT_NE(err.find(std::string(", ") + c.dialog + ", 0, ..., "), std::string::npos) << "not dialog " << c.dialog;
    if (*c.message != '\0') {
      EXPECT_NE(err.find(std::string(", ") + messageText + ", \"" + c.message + "\") = 1"), std::string::npos);
    } else {
      EXPECT_EQ(err.find(std::string(", ") + messageText + ", \"The"), std::string::npos) << "a complaint";
    }
    switch (c.file) {
      case File::kUnchanged:
        EXPECT_EQ(Exists(settings), existed);
        EXPECT_EQ(text, before);
        break;
      case File::kSet: {
        EXPECT_EQ(ValueData(text, "ScreenSaveUsePassword"), "dword:00000001");
        std::string hash = Quoted(ValueData(text, "ScreenSave_Data"));
        EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << text;
        EXPECT_TRUE(Matches(hash, c.password)) << "the hash is not of the typed password";
        EXPECT_EQ(err.find(hash), std::string::npos) << "the hash is traced";
        if (!existed) {
          EXPECT_EQ(std::filesystem::status(settings).permissions(), std::filesystem::perms(0600));
        }
        break;
      }
      case File::kOff:
        EXPECT_EQ(ValueData(text, "ScreenSaveUsePassword"), "dword:00000000");
        EXPECT_EQ(text.find("ScreenSave_Data"), std::string::npos) << text;
        break;
    }
    // The value lines sit in their key's section.
    if (c.file != File::kUnchanged) {
      EXPECT_LT(text.find(desktop), text.find("\"ScreenSaveUsePassword\"="));
    }

    // Not one word typed shows, in the file, on stderr or in the trace.
    std::string script = c.script;
    for (std::size_t start = 0, end; start < script.size(); start = end + 1) {
      end = std::min(script.find_first_of("\t\n\x1b", start), script.size());
      std::string word = script.substr(start, end - start);
      if (word.empty()) continue;
      EXPECT_EQ(err.find(word), std::string::npos) << word;
      EXPECT_EQ(text.find(word), std::string::npos) << word;
    }
    for (const TraceCall& call : ParseTrace(err)) {
      if (call.name == "GetDlgItemTextA") {
        EXPECT_EQ(call.details, std::vector<std::string>{"\"***\""}) << call.call;
      }
    }
  }
}

// dralin /s with a password and no delay: the check, the growing pause after
// wrong tries, Esc back to the saver, the right password ending the run.
TEST_F(PasswordComponentsTest, FullScreenRunAsksForThePasswordUntilTheRightOne) {
  std::string hash = HashOf("sesame12");
  ASSERT_FALSE(hash.empty());
  WriteSettings(std::string("Windows Registry Editor Version 5.00\r\n\r\n") + savers +
                "\r\n\"Password Delay\"=dword:00000000\r\n\r\n" + desktop +
                "\r\n\"ScreenSaveUsePassword\"=dword:00000001\r\n\"ScreenSave_Data\"=\"" + hash + "\"\r\n");
  std::string before = Settings();
  const std::string loads = "LoadLibraryA(\"PASSWORD.CPL\") = 0x", entries = ", \"VerifyScreenSavePwd\") = 0x";
  Window root = DefaultRootWindow(display);
  Run({"/s"});
  Window saver = FindWindowNamed(root, "SaverWindow");
  ASSERT_NE(saver, 0u) << Err();
  Pause(300);
  Tap(XK_a);
  Window dialog = Focused("Screen Saver");
  ASSERT_NE(dialog, 0u) << Err();

  // Over the saver: viewable, centred on its monitor (DS_CENTER), the 1024 x 768
  // screen, whose corner the saver's 800 x 600 holds (Xvfb has no 800 x 600
  // mode); inside the saver, above it in the stack.
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(display, dialog, &a));
  EXPECT_EQ(a.map_state, IsViewable);
  EXPECT_NEAR(a.x + a.width / 2, 512, 1);
  EXPECT_NEAR(a.y + a.height / 2, 384, 1);
  EXPECT_LE(a.x + a.width, 800);
  EXPECT_LE(a.y + a.height, 600);
  std::vector<Window> stack = StackingOrder(display);
  auto dialogAt = std::find(stack.begin(), stack.end(), dialog), saverAt = std::find(stack.begin(), stack.end(), saver);
  ASSERT_NE(dialogAt, stack.end());
  EXPECT_EQ(dialogAt, stack.end() - 1) << "not the top of the screen's stack";
  EXPECT_LT(saverAt, dialogAt);
  // One check for the one key.
  Pause(300);
  EXPECT_EQ(Count(Err(), loads), 1);
  EXPECT_EQ(Count(Err(), entries), 1);

  std::string id = std::to_string(dialog);
  // A wrong try ends in starting the pause's timer, the trace's last line for it.
  const std::string wrong = ", " + std::string(messageText) + ", \"The password is incorrect.\") = 1",
                    paused = "SetTimer(" + id + ", 2, ";
  using Clock = std::chrono::steady_clock;
  auto Ms = [](Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };

  // A wrong try: OK is disabled for a second, the saver runs on.
  Keys("wrongpw1\n");
  ASSERT_TRUE(WaitForCount(paused, 1, 3000)) << Err();
  auto since = Clock::now();
  EXPECT_EQ(Count(Err(), wrong), 1);
  std::string ok;
  for (const TraceCall& call : ParseTrace(Err()))
    if (call.name == "GetDlgItem" && call.arguments == id + ", 1") ok = call.result;
  ASSERT_FALSE(ok.empty()) << "OK's handle is not in the trace";
  const std::string enabled = "EnableWindow(" + ok + ", 1) = 1";
  EXPECT_EQ(Count(Err(), "EnableWindow(" + ok + ", 0) = 0"), 1) << "OK is not disabled";
  ASSERT_TRUE(WaitForCount(enabled, 1, 4000));
  EXPECT_GE(Ms(Clock::now() - since), 900);
  EXPECT_EQ(WaitExit(0), -1);

  // The second: two seconds, in which Enter checks nothing; the text typed
  // then is checked once OK is back.
  Keys("wrongpw2\n");
  ASSERT_TRUE(WaitForCount(paused, 2, 3000));
  since = Clock::now();
  Keys("wrongpw3\n");
  ASSERT_TRUE(WaitForCount(enabled, 2, 5000));
  EXPECT_GE(Ms(Clock::now() - since), 1900);
  Keys("\n");
  ASSERT_TRUE(WaitForCount(paused, 3, 3000));
  EXPECT_EQ(Count(Err(), wrong), 3);

  // Esc: back to the saver with the pointer hidden, and no further check.
  Keys("\x1b");
  EXPECT_TRUE(WaitUntil(3000, [&] { return FindNamedWindow(display, root, "Screen Saver") == 0; }));
  EXPECT_EQ(WaitExit(500), -1) << "the saver ended";
  EXPECT_TRUE(WaitUntil(2000, [&] { return PointerHidden(); })) << "the pointer shows over the saver";
  EXPECT_EQ(Count(Err(), loads), 1);
  std::vector<std::string> pauses;
  int reads = 0;
  for (const TraceCall& call : ParseTrace(Err())) {
    if (call.name == "SetTimer" && call.arguments.rfind(id + ", 2, ", 0) == 0)
      pauses.push_back(call.arguments.substr(id.size() + 5, call.arguments.find(',', id.size() + 5) - id.size() - 5));
    if (call.name == "GetDlgItemTextA" && call.arguments.rfind(id + ", " + passwordField + ",", 0) == 0) ++reads;
  }
  EXPECT_EQ(pauses, (std::vector<std::string>{"1000", "2000", "4000"}));
  EXPECT_EQ(reads, 3) << "Enter in a pause read the password";

  // The next key asks again; the right password ends the run and gives the screen back.
  std::string modeBefore = OriginMode(display);
  Tap(XK_a);
  ASSERT_NE(Focused("Screen Saver"), 0u);
  EXPECT_EQ(Count(Err(), loads), 2);
  Keys("sesame12\n");
  EXPECT_EQ(WaitExit(5000), 0);
  EXPECT_TRUE(WaitUntil(3000, [&] { return GrabsFree(display); })) << "a grab is still held";
  EXPECT_EQ(OriginMode(display), modeBefore);

  std::string err = Err();
  for (const char* typed : {"wrongpw1", "wrongpw2", "wrongpw3", "sesame12"})
    EXPECT_EQ(err.find(typed), std::string::npos) << typed;
  EXPECT_EQ(err.find(hash), std::string::npos) << "the hash is traced";
  EXPECT_EQ(Settings(), before);
}

// Xwayland's window manager sends the X focus back to None as soon as the
// verifier's dialog takes it: the saver's keyboard grab still brings the keys,
// on the saver's window, and the dialog takes them.
TEST_F(PasswordComponentsTest, TheVerifierTakesTheKeysWhenTheFocusIsTakenAway) {
  WriteSettings(std::string("Windows Registry Editor Version 5.00\r\n\r\n") + savers +
                "\r\n\"Password Delay\"=dword:00000000\r\n\r\n" + desktop +
                "\r\n\"ScreenSaveUsePassword\"=dword:00000001\r\n\"ScreenSave_Data\"=\"" + HashOf("sesame12") + "\"\r\n");
  Run({"/s"});
  ASSERT_NE(FindWindowNamed(DefaultRootWindow(display), "SaverWindow"), 0u) << Err();
  Pause(300);
  Tap(XK_a);
  ASSERT_NE(Focused("Screen Saver"), 0u) << Err();
  XSetInputFocus(display, None, RevertToNone, CurrentTime);
  XSync(display, False);
  Keys("sesame12\n");
  EXPECT_EQ(WaitExit(5000), 0) << Err();
}

// What the verifier does with settings it has nothing to check against.
TEST_F(PasswordComponentsTest, FullScreenRunWithNothingToCheckEndsOnTheKey) {
  struct Case {
    const char* what;
    std::string desktopLines;
    bool box;  // the message box that says it cannot check
  } cases[] = {
      {"protection off", "\"ScreenSaveUsePassword\"=dword:00000000\r\n\"ScreenSave_Data\"=\"" + HashOf("x") + "\"\r\n",
       false},
      {"imported data as a string",
       "\"ScreenSaveUsePassword\"=dword:00000001\r\n\"ScreenSave_Data\"=\"31C4A2F05B7E\"\r\n", true},
      {"imported data as bytes",
       "\"ScreenSaveUsePassword\"=dword:00000001\r\n\"ScreenSave_Data\"=hex:33,31,43,34,41,32,46,30,00\r\n", true},
  };
  const std::string box =
      "\"The screen saver's password was not saved by this system and cannot be checked. Set a new one with dralin "
      "/a.\", \"Screen Saver\", 0) = 1";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSettings(std::string("REGEDIT4\r\n\r\n") + savers + "\r\n\"Password Delay\"=dword:00000000\r\n\r\n" + desktop +
                  "\r\n" + c.desktopLines);
    std::string before = Settings();
    Run({"/s"});
    ASSERT_NE(FindWindowNamed(DefaultRootWindow(display), "SaverWindow"), 0u) << Err();
    Pause(300);
    Tap(XK_a);
    if (c.box) {
      ASSERT_NE(Focused("Screen Saver"), 0u);
      EXPECT_EQ(WaitExit(300), -1) << "ended before the box was answered";
      Tap(XK_Return);
    }
    EXPECT_EQ(WaitExit(5000), 0);
    std::string err = Err();
    EXPECT_EQ(Count(err, "LoadLibraryA(\"PASSWORD.CPL\") = 0x"), 1) << "the verifier was not asked";
    EXPECT_EQ(Count(err, box), c.box ? 1 : 0);
    EXPECT_EQ(Count(err, "DialogBoxParamA("), 0) << "a password was asked for";
    EXPECT_EQ(Settings(), before);
    Kill();
  }
}

// A change rewrites the two values and leaves every other byte of the file.
TEST_F(PasswordComponentsTest, PasswordChangeKeepsTheRestOfTheFile) {
  const std::string text = std::string("Windows Registry Editor Version 5.00\r\n\r\n") +
                           "; exported from the desk machine, then edited by hand\r\n" + savers +
                           "\r\n\"Password Delay\"=dword:0000001e\r\n\"Mouse Threshold\"=dword:00000064\r\n\r\n" +
                           desktop +
                           "\r\n\"Wallpaper\"=\"C:\\\\Windows\\\\clouds.bmp\"\r\n"
                           "\"ScreenSaveUsePassword\"=dword:00000000\r\n"
                           ";   kept as Windows wrote it\r\n"
                           "\"ScreenSaveActive\"=\"1\"\r\n\r\n"
                           "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
                           "\"Blob\"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,18,\\\r\n"
                           "  19,1a,1b\r\n"
                           "@=\"default\"\r\n";
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "UTF-16LE" : "UTF-8");
    WriteSettings(wide ? ToUtf16(text) : text);
    Run({"/a"});
    ASSERT_NE(Focused("Change Password"), 0u) << Err();
    Keys("sesame12\tsesame12\n");
    ConfirmDone("The password was set.\n");
    ASSERT_EQ(WaitExit(5000), 0);

    std::string after = Settings();
    if (wide) {
      ASSERT_TRUE(FromUtf16(Settings(), after));
    }
    std::vector<std::string> lines = Lines(after), expected = Lines(text);
    auto data = std::find_if(lines.begin(), lines.end(),
                             [](const std::string& line) { return line.rfind("\"ScreenSave_Data\"=", 0) == 0; });
    ASSERT_NE(data, lines.end()) << after;
    EXPECT_TRUE(Matches(Quoted(data->substr(18)), "sesame12"));
    auto section = std::find(lines.begin(), lines.end(), desktop);
    auto next = std::find_if(section + 1, lines.end(), [](const std::string& l) { return l.rfind("[", 0) == 0; });
    EXPECT_TRUE(section < data && data < next) << "the hash is outside its key's section";
    lines.erase(data);
    *std::find(expected.begin(), expected.end(), "\"ScreenSaveUsePassword\"=dword:00000000") =
        "\"ScreenSaveUsePassword\"=dword:00000001";
    EXPECT_EQ(lines, expected);
  }
}

// A settings file the user cannot write: nothing changes, and both the dialog
// and stderr say why.
TEST_F(PasswordComponentsTest, ReadOnlySettingsFileIsLeftAsItWas) {
  struct Case {
    const char* what;
    std::string desktopLines;
    const char* script;
  } cases[] = {
      {"no password yet", "", "newpass1\tnewpass1\n\x1b"},
      {"a password set",
       std::string(desktop) + "\r\n\"ScreenSaveUsePassword\"=dword:00000001\r\n\"ScreenSave_Data\"=\"" +
           HashOf("sesame12") + "\"\r\n",
       "sesame12\tnewpass1\tnewpass1\n\x1b"},
  };
  // The program runs as uid 65534, who must reach its HOME.
  chmod(folder.path().c_str(), 0755);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSettings(std::string("REGEDIT4\r\n\r\n") + savers + "\r\n\"Password Delay\"=dword:0000000f\r\n\r\n" +
                  c.desktopLines);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
      (void)!chown(entry.path().c_str(), 65534, 65534);
    (void)!chown(home.c_str(), 65534, 65534);
    chmod(settings.c_str(), 0444);
    std::string before = Settings();
    Run({"/a"}, true);
    ASSERT_NE(Focused("Change Password"), 0u) << Err();
    Keys(c.script);
    EXPECT_EQ(WaitExit(5000), 0);
    std::string err = Err();
    EXPECT_NE(err.find(", " + std::string(messageText) +
                       ", \"The password could not be saved: the settings file cannot be written: Permission denied.\") = 1"),
              std::string::npos);
    EXPECT_NE(err.find("dralin: cannot write the settings file " + settings + ": Permission denied\n"),
              std::string::npos)
        << err.substr(0, 3000);
    EXPECT_EQ(Settings(), before);
    EXPECT_EQ(std::filesystem::status(settings).permissions(), std::filesystem::perms(0444));
    EXPECT_EQ(err.find("newpass1"), std::string::npos);
    chmod(settings.c_str(), 0644);
  }
}

}  // namespace
