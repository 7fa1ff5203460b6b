// The built program as a user starts it, watched through DRALIN_TRACE.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "../support/run_program.h"
#include "../support/temp_folder.h"
#include "../support/trace.h"

namespace {

// Runs the built program as a child process with chosen arguments and compares its exit code,
// output and traced calls with what each command line should cause. The fixture's Run turns the
// trace on and DISPLAY off, so window and dialog calls fail in a known way and their sequence can
// be compared exactly. Calls turns stderr into comparable lines by way of ParseTrace. The settings
// and the record of component calls lie in the fixture's own temporary folder.
const std::string program = DRALIN_EXE;
const std::string fixtures = DRALIN_REGISTRY_FIXTURES;

// The settings part every mode goes through, after the command line.
const std::vector<std::string> settingsCalls = {
    "RegOpenKeyExA(0x80000001, \"Software\\Microsoft\\Windows\\CurrentVersion\\Screen Savers\", 0, 0xf003f, ...) = 0",
    "RegQueryValueExA(0x1, \"Password Delay\", ..., 4) = 0",
    "RegQueryValueExA(0x1, \"Mouse Threshold\", ..., 4) = 0",
    "RegQueryValueExA(0x1, \"Mute Sound\", ..., 4) = 0",
    "RegCloseKey(0x1) = 0",
    "RegOpenKeyExA(0x80000001, \"Software\\Qe\\Skelmor Saver\", 0, 0xf003f, ...) = 0",
    "RegCloseKey(0x1) = 0",
};

// Gives each test its own folder, settings file and record path. The folder is declared first
// because the initializers of the other two members use it.
class ProgramTest : public testing::Test {
 protected:
  // The environment is put together at the call, so a test can point registry at another file
  // before it. The program's path goes first in argv and so also opens the command line that the
  // trace shows.
  ProgramResult Run(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProgram(argv, {"DRALIN_TRACE=1", "DISPLAY=", "DRALIN_REGISTRY=" + registry,
                             "DRALIN_COMPONENTS=" DRALIN_TEST_COMPONENTS "/changer", "DRALIN_TEST_RECORD=" + record});
  }
  // The traced calls with their results but not the details, and with the
  // addresses of loaded modules, which vary, as ADDR.
  static std::vector<std::string> Calls(const std::string& err) {
    // Nine or more hex digits: 0x7f12a4c3d000 becomes ADDR, while 0x400000 and 0x80000001, with
    // six and eight, stay and are compared as they are.
    static const std::regex address("0x[0-9a-f]{9,}");
    std::vector<std::string> calls;
    for (const TraceCall& call : ParseTrace(err))
      calls.push_back(std::regex_replace(CallAndResult(call), address, "ADDR"));
    return calls;
  }

  TempFolder folder;
  std::string record = folder.path() + "/calls.txt";
  // The key is added to a copy of the fixture, so that the second RegOpenKeyExA in settingsCalls
  // finds it and returns 0.
  std::string registry = folder.Write("user.reg", ReadFileBytes(fixtures + "/regedit4.reg") +
                                                      "\r\n[HKEY_CURRENT_USER\\Software\\Qe\\Skelmor Saver]\r\n");
};

// Compares the whole sequence of calls, so a missing, extra or reordered one fails. "/x" has no
// action: the settings are read and nothing follows.
TEST_F(ProgramTest, EachModeReadsSettingsThenTakesExactlyItsAction) {
  // The trace's own quote and the one round the program's path stand side by side. The arguments
  // and a last quote are added below, so "/p 650" ends the line as: /p 650"
  const std::string commandLine = "GetCommandLineA() = \"\"" + program + "\"";
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> before;  // between the command line and the settings
    std::vector<std::string> action;
  } cases[] = {
      // Without a display the window cannot be made: the switch is undone, silently.
      {{"/s"},
       {},
       {"RegisterClassA(\"OpenGL\", style 0x23) = 49153",
        "ChangeDisplaySettingsA(800x600x16, fields 0x1c0000, 0x4) = -1",
        "CreateWindowExA(0, \"OpenGL\", \"SaverWindow\", 0x90000000, 0, 0, 800, 600, 0, ..., 0x400000) = 0",
        "ChangeDisplaySettingsA(NULL, 0) = -1"}},
      {{"/p", "650"},
       {},
       {"RegisterClassA(\"OpenGL\", style 0x23) = 49153", "GetWindowRect(650) = 0",
        "CreateWindowExA(0, \"OpenGL\", \"SaverWindow\", 0x50000000, 0, 0, 0, 0, 650, ..., 0x400000) = 0"}},
      {{"/x"}, {}, {}},
      {{"/a", "42"},
       {},
       {"LoadLibraryA(\"MPR.DLL\") = ADDR", "GetProcAddress(ADDR, \"PwdChangePasswordA\") = ADDR",
        "FreeLibrary(ADDR) = 1"}},
      {{"/c:77"}, {}, {"DialogBoxParamA(0x400000, 104, 77, ..., 0) = -1"}},
      {{"/c"}, {"GetForegroundWindow() = 0"}, {"DialogBoxParamA(0x400000, 104, 0, ..., 0) = -1"}},
      {{}, {}, {"DialogBoxParamA(0x400000, 104, 0, ..., 0) = -1"}},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.arguments) shown += " " + a;
    SCOPED_TRACE("dralin" + shown);
    ProgramResult result = Run(c.arguments);
    EXPECT_EQ(result.exitCode, 0);
    std::vector<std::string> calls = Calls(result.err);
    // The first element and begin() + 1 below need at least one call.
    ASSERT_FALSE(calls.empty()) << result.err;
    EXPECT_EQ(calls[0], commandLine + shown + "\"");
    std::vector<std::string> expected = c.before;
    expected.insert(expected.end(), settingsCalls.begin(), settingsCalls.end());
    std::vector<std::string> rest(calls.begin() + 1, calls.end());
    expected.insert(expected.end(), c.action.begin(), c.action.end());
    EXPECT_EQ(rest, expected) << result.err;
  }
}

// 4294967295 is the largest 32-bit unsigned value, so an owner read as a signed number would not
// come out the same. The dash and the capital letter must work as "/a" does, and comparing the
// whole record also shows that the component was called just once.
TEST_F(ProgramTest, ChangePasswordHandsTheOwnerToTheComponent) {
  ProgramResult result = Run({"-A:4294967295"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(ReadFileBytes(record), "PwdChangePasswordA \"SCRSAVE\" 4294967295 0 0\n");
}

TEST_F(ProgramTest, ConfigureSaysThatNoDialogCanBeShownYet) {
  ProgramResult result = Run({"/c:5"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.err.find("dralin: cannot show the dialog \"Credits\": no X display\n"), std::string::npos)
      << result.err;
}

TEST_F(ProgramTest, MalformedSettingsAreNamedByLineAndTheRestIsRead) {
  // Set before Run, which reads the member when it builds the environment.
  registry = fixtures + "/malformed.reg";
  ProgramResult result = Run({"/s"});
  EXPECT_EQ(result.exitCode, 0);
  for (int line : {4, 5, 7, 8})
    EXPECT_NE(result.err.find("dralin: " + registry + ":" + std::to_string(line) + ": "), std::string::npos)
        << "line " << line << "\n"
        << result.err;
  // This value is still found, so the bad lines do not end the reading of the file.
  EXPECT_NE(result.err.find("RegQueryValueExA(0x1, \"Mouse Threshold\", ..., 4) = 0"), std::string::npos);
}

// A word after "--" is an option of the Linux program's own: a wrong one is
// said in one line and nothing starts. A single letter, a "-" or "--" alone
// are the saver's, and Windows' rule holds: one it does not know does nothing.
TEST_F(ProgramTest, AnUnknownOptionPointsToHelpAndStartsNothing) {
  struct Case {
    std::vector<std::string> arguments;
    // An empty string does not mean a silent run; it selects the checks on the trace instead.
    std::string err;  // the whole of stderr, or "" where the saver's run is traced
  } cases[] = {
      {{"--foo"}, "dralin: unknown option --foo; see dralin --help\n"},
      {{"--s"}, "dralin: unknown option --s; see dralin --help\n"},
      {{"--HELP"}, "dralin: unknown option --HELP; see dralin --help\n"},
      {{"--help", "x"}, "dralin: --help takes nothing after it; see dralin --help\n"},
      {{"--version", "--help"}, "dralin: --version takes nothing after it; see dralin --help\n"},
      {{"--xscreensaver-add", "now"}, "dralin: --xscreensaver-add takes nothing after it; see dralin --help\n"},
      {{"--watch", "now"}, "dralin: --watch takes nothing after it; see dralin --help\n"},
      {{"-h"}, ""},
      {{"--"}, ""},
      {{"/x", "--foo"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + (c.arguments.size() > 1 ? " " + c.arguments[1] : ""));
    ProgramResult result = Run(c.arguments);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "");
    if (!c.err.empty()) {
      // The trace is on here too, so stderr holding this one line alone shows that no traced call
      // was made.
      EXPECT_EQ(result.err, c.err);
    } else {
      std::vector<std::string> calls = Calls(result.err);
      ASSERT_FALSE(calls.empty()) << result.err;
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test.
      EXPECT_EQ(calls[0].rfind("GetCommandLineA() = ", 0), 0u) << result.err;
      EXPECT_EQ(result.err.find("--help"), std::string::npos) << result.err;
    }
  }
  // Help that was asked for goes to stdout and leaves stderr empty, unlike the errors above.
  ProgramResult help = Run({"--help"});
  EXPECT_EQ(help.out.rfind("Usage: dralin", 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");
}

TEST_F(ProgramTest, WithoutTraceOnlyTheMissingDisplayIsSaid) {
  // Calls RunProgram directly because Run would turn the trace on. The whole of stderr is
  // compared, so any further message fails the test.
  ProgramResult result = RunProgram({program, "/s"}, {"DRALIN_TRACE=", "DISPLAY=", "DRALIN_REGISTRY=" + registry});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "dralin: cannot open the X display (DISPLAY is not set)\n");
  EXPECT_EQ(result.out, "");
}

}  // namespace
