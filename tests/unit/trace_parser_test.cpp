// The test side's reader of the layer's trace lines: names, arguments, results and the groups after them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/trace.h"

namespace {

// Checks ParseTrace in two steps: first single lines, one per table row, with every part compared,
// then a whole trace that mixes calls with other output. CallAndResult is checked on the same
// parsed calls, since it joins their text back together. The rows centre on text that looks like
// the syntax around it, such as a closing parenthesis or an equals sign inside a string.
TEST(TraceParser, EachPartOfACallLine) {
  struct Case {
    const char* line;
    const char* name;
    const char* arguments;
    const char* result;  // null: the line has none
    // Text of the bracket groups that end the line, without the brackets. "= 0 [type 4, size 4]"
    // gives the one entry "type 4, size 4".
    std::vector<std::string> details;
  } cases[] = {
      {"RegQueryValueExA(0x1, \"Password Delay\", ..., 4) = 0 [type 4, size 4]",
       "RegQueryValueExA",
       "0x1, \"Password Delay\", ..., 4",
       "0",
       {"type 4, size 4"}},
      {"PostQuitMessage(0)", "PostQuitMessage", "0", nullptr, {}},
      {"GetTickCount() = 4294967295", "GetTickCount", "", "4294967295", {}},
      // Strings may hold parentheses, " = ", brackets and unescaped quotes.
      {"MessageBoxA(0, \"f(x) = y [z]\", \"Error\", 0) = 1",
       "MessageBoxA",
       "0, \"f(x) = y [z]\", \"Error\", 0",
       "1",
       {}},
      {"mciSendStringA(\"play \"a) = b\" (c\", ..., 0, 0) = 263",
       "mciSendStringA",
       "\"play \"a) = b\" (c\", ..., 0, 0",
       "263",
       {}},
      {"LoadCursorA(0, \"x) = y\")", "LoadCursorA", "0, \"x) = y\"", nullptr, {}},
      {"SendMessageA(\"a = b] [c]\")", "SendMessageA", "\"a = b] [c]\"", nullptr, {}},
      // A quoted result may hold the same, and ends the line without groups.
      {"GetCommandLineA() = \"\"/usr/bin/dralin\" a) = b [c]\"",
       "GetCommandLineA",
       "",
       "\"\"/usr/bin/dralin\" a) = b [c]\"",
       {}},
      {"GetCommandLineA() = \"\"", "GetCommandLineA", "", "\"\"", {}},
      // Groups after the details stay apart, in order; they may follow a call without result.
      {"RegOpenKeyExA(0x80000001, \"A [b]\", 0, 0xf003f, ...) = 2 [0x0] "
       "[X error: BadWindow (invalid Window parameter)]",
       "RegOpenKeyExA",
       "0x80000001, \"A [b]\", 0, 0xf003f, ...",
       "2",
       {"0x0", "X error: BadWindow (invalid Window parameter)"}},
      {"DispatchMessageA(5, 0x400, 0, 0) [X error: BadMatch]",
       "DispatchMessageA",
       "5, 0x400, 0, 0",
       nullptr,
       {"X error: BadMatch"}},
      {"PeekMessageA(0, 0, 0, 1) = 1 [7, 0x400, 0, 0]", "PeekMessageA", "0, 0, 0, 1", "1", {"7, 0x400, 0, 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The newline ends the line as in a real trace; the next test covers a last line without one.
    std::vector<TraceCall> calls = ParseTrace(std::string(c.line) + "\n");
    ASSERT_EQ(calls.size(), 1u);
    const TraceCall& call = calls[0];
    EXPECT_EQ(call.name, c.name);
    EXPECT_EQ(call.arguments, c.arguments);
    // The call field is the name and the arguments with their parentheses, so PostQuitMessage with
    // argument 0 gives "PostQuitMessage(0)".
    std::string expectedCall = std::string(c.name) + "(" + c.arguments + ")";
    EXPECT_EQ(call.call, expectedCall);
    // A missing result and an empty one both leave an empty string, so hasResult has to tell them
    // apart.
    EXPECT_EQ(call.hasResult, c.result != nullptr);
    EXPECT_EQ(call.result, c.result != nullptr ? c.result : "");
    // CallAndResult leaves the bracket groups out, even for rows that have details.
    EXPECT_EQ(CallAndResult(call), c.result != nullptr ? expectedCall + " = " + c.result : expectedCall);
    EXPECT_EQ(call.details, c.details);
  }
}

TEST(TraceParser, WholeTraceInOrderWithoutTheUsersMessages) {
  // Eight lines give five entries. The blank line and the two that begin with "dralin:" vanish.
  // The libGL line has parentheses but is no call, and the "Mouse Thre" line starts like a call
  // but is cut off before its closing parenthesis; both are kept without a name. The last line has
  // no newline and still counts.
  std::string text =
      "GetCommandLineA() = \"\"dralin\" /s\"\n"
      "\n"
      "dralin: cannot open the X display (DISPLAY is not set)\n"
      "RegCloseKey(0x1) = 0\n"
      "libGL error: no driver (swrast)\n"
      "RegQueryValueExA(0x1, \"Mouse Thre\n"
      "dralin: Error: RegisterClass() failed:  Cannot register window class.\n"
      "SwapBuffers(3) = 1";
  std::vector<TraceCall> calls = ParseTrace(text);
  std::vector<std::string> names, shown;
  for (const TraceCall& call : calls) {
    names.push_back(call.name);
    shown.push_back(CallAndResult(call));
  }
  // Lines that are not calls stay in their place, whole and without a name.
  EXPECT_EQ(names, (std::vector<std::string>{"GetCommandLineA", "RegCloseKey", "", "", "SwapBuffers"}));
  EXPECT_EQ(shown, (std::vector<std::string>{"GetCommandLineA() = \"\"dralin\" /s\"", "RegCloseKey(0x1) = 0",
                                             "libGL error: no driver (swrast)", "RegQueryValueExA(0x1, \"Mouse Thre",
                                             "SwapBuffers(3) = 1"}));
  // Entry 2 is the libGL line, which carries no result.
  EXPECT_FALSE(calls[2].hasResult);
  EXPECT_TRUE(ParseTrace("").empty());
  // The "dralin:" prefix decides first, even when the rest of the line resembles a call with a
  // result.
  EXPECT_TRUE(ParseTrace("\n\ndralin: x (y) = 1\n").empty());
}

}  // namespace
