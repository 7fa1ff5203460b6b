// ReadSaverSettings against the registry fixtures that the Windows build is
// checked with too.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "../../host/session.h"
#include "../support/capture.h"
#include "../support/temp_folder.h"
#include "../support/trace.h"

namespace {

// Feeds registry files to ReadSaverSettings and checks what reaches the session. ReadWith makes
// one read from start to end: it points DRALIN_REGISTRY at a file, fills a new session and returns
// the fields as text from Describe. The tests compare that text, or the registry calls that the
// read leaves on stderr. The environment variable is shared by the whole process, so it is set
// before the session exists and removed after the session is destroyed.
const std::string fixtures = DRALIN_REGISTRY_FIXTURES;

std::string Describe(const SaverSession& s, LONG unset) {
  char line[128];
  std::snprintf(line, sizeof line,
                "passwordDelay=%ld mouseThreshold=%ld muteSound=", static_cast<long>(s.passwordDelay),
                static_cast<long>(s.mouseThreshold));
  return std::string(line) + (s.muteSound == unset ? "unset" : std::to_string(s.muteSound));
}

// muteSound starts with a marker value, so a read that leaves the field alone shows as "unset"
// rather than as a number. The other two fields get no marker and print whatever creation or the
// read left there.
std::string ReadWith(const std::string& registryFile) {
  setenv("DRALIN_REGISTRY", registryFile.c_str(), 1);
  SaverSession* session = CreateSaverSession();
  const LONG unset = static_cast<LONG>(0xDEADBEEFu);
  session->muteSound = unset;
  ReadSaverSettings(session);
  std::string shown = Describe(*session, unset);
  DestroySaverSession(session);
  unsetenv("DRALIN_REGISTRY");
  return shown;
}

TEST(SaverSettings, EveryFixtureGivesItsExpectedFields) {
  std::ifstream expected(fixtures + "/expected.txt");
  ASSERT_TRUE(expected) << fixtures;
  std::string line;
  int checked = 0;
  while (std::getline(expected, line)) {
    if (line.empty() || line[0] == '#') continue;
    // The first word names the registry file; the rest, after one space, is the exact text
    // Describe must give. A line without that space makes the substr below throw.
    std::string name = line.substr(0, line.find(' '));
    SCOPED_TRACE(name);
    std::string file = name == "absent" ? fixtures + "/absent/user.reg" : fixtures + "/" + name;
    std::string shown;
    CaptureStderrOf([&] { shown = ReadWith(file); }, false);
    EXPECT_EQ(shown, line.substr(name.size() + 1));
    ++checked;
  }
  // An expected.txt with only comments or blank lines would otherwise pass without a single check.
  EXPECT_GT(checked, 0);
}

TEST(SaverSettings, NewSessionHasNoWindowAndNoCloseRequest) {
  SaverSession* session = CreateSaverSession();
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->window, nullptr);
  EXPECT_EQ(session->closeRequested, 0);
  DestroySaverSession(session);
}

TEST(SaverSettings, KeyTheUserCannotWriteGivesDefaults) {
  TempFolder folder;
  std::string path = folder.Write("user.reg", ReadFileBytes(fixtures + "/regedit4.reg"));
  // The child may run as another user, which needs to pass through the folder to reach the file.
  chmod(folder.path().c_str(), 0755);
  chmod(path.c_str(), 0444);
  pid_t child = fork();
  if (child == 0) {
    // Root ignores the permission bits, so the child gives it up first. The group goes before the
    // user, because after setuid the process may no longer change its group. Doing this in a child
    // keeps the test runner's own rights, and exit code 100 tells a failed drop from wrong
    // settings, which give 1.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
    _exit(ReadWith(path) == "passwordDelay=15 mouseThreshold=50 muteSound=unset" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(SaverSettings, OpensQueriesInOrderAndCloses) {
  std::string err = CaptureStderrOf([] { ReadWith(fixtures + "/malformed.reg"); });
  std::vector<std::string> calls;
  // rfind with position 0 tests for a prefix, so calls outside the registry group do not count.
  for (const TraceCall& call : ParseTrace(err))
    if (call.name.rfind("Reg", 0) == 0) calls.push_back(call.call);
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "RegOpenKeyExA(0x80000001, \"Software\\Microsoft\\Windows\\CurrentVersion\\Screen Savers\", 0, "
                       "0xf003f, ...)",
                       "RegQueryValueExA(0x1, \"Password Delay\", ..., 4)",
                       "RegQueryValueExA(0x1, \"Mouse Threshold\", ..., 4)",
                       "RegQueryValueExA(0x1, \"Mute Sound\", ..., 4)",
                       "RegCloseKey(0x1)",
                   }));
}

TEST(SaverSettings, DefaultsStandWhenTheKeyDoesNotOpen) {
  std::string err = CaptureStderrOf([] { ReadWith(fixtures + "/no_key.reg"); });
  // A failed open leaves no handle, so neither a query nor a close may follow.
  EXPECT_EQ(TracedCalls(err), std::vector<std::string>{"RegOpenKeyExA"});
}

}  // namespace
