// The layer's registry over real .reg files.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>

#include "../../platform/win32.h"
#include "../support/capture.h"
#include "../support/temp_folder.h"

namespace {

const char* const header = "Windows Registry Editor Version 5.00\r\n\r\n";

// Each test puts a settings file in the fixture's own folder, names it in DRALIN_REGISTRY and then
// reads it through the registry functions. The layer picks the file up from the environment, so
// the variable has to be set before the first open that should see it.
class RegistryTest : public testing::Test {
 protected:
  // The counter gives each call a new file name, so a second Use in one test switches to another
  // path instead of rewriting the first file. A test that needs the same path rewritten has to
  // call folder.Write itself.
  std::string Use(const std::string& text) {
    std::string path = folder.Write("user" + std::to_string(++files) + ".reg", text);
    setenv("DRALIN_REGISTRY", path.c_str(), 1);
    return path;
  }
  // The environment belongs to the whole process, so without this the next test would still name a
  // file in this test's folder.
  void TearDown() override { unsetenv("DRALIN_REGISTRY"); }

  // The value's type and bytes, or the query's error as the type with no bytes.
  struct Read {
    LSTATUS status;
    DWORD type;
    // Raw bytes with the closing NULs kept, so expected values must be built with an explicit
    // length or have the NUL added.
    std::string data;
  };
  // Opens, queries and closes in one go, leaving no handle behind. A missing key and a missing
  // value both come back as ERROR_FILE_NOT_FOUND, so a test that must tell them apart opens the
  // key itself.
  Read Query(const char* keyPath, const char* name) {
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExA(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &key);
    if (status != ERROR_SUCCESS) return {status, 0, ""};
    BYTE buffer[256];
    // Values longer than 256 bytes come back as ERROR_MORE_DATA with no bytes. The trace test
    // expects this same 256 in its output.
    DWORD size = sizeof buffer;
    // A start value no case expects, so a successful query that fails to set the type shows up in
    // the comparison.
    DWORD type = 0xFFFF;
    status = RegQueryValueExA(key, name, nullptr, &type, buffer, &size);
    // The close comes before the status check, so the handle is released when the query fails too.
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    if (status != ERROR_SUCCESS) return {status, 0, ""};
    return {status, type, std::string(reinterpret_cast<char*>(buffer), size)};
  }

  // What would show a change to the file or to what it points at.
  static std::string Identity(const std::string& path) {
    std::string shown;
    struct stat info {};
    // The first pass looks at the path itself and the second at what it leads to, so for a symlink
    // both the link and its target are covered. The access time is left out because plain reading
    // may move it.
    for (bool follow : {false, true}) {
      if ((follow ? stat(path.c_str(), &info) : lstat(path.c_str(), &info)) != 0) return shown + " gone";
      shown += " " + std::to_string(info.st_ino) + " " + std::to_string(info.st_mode) + " " +
               std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
               std::to_string(info.st_mtim.tv_nsec) + " " + std::to_string(info.st_ctim.tv_sec) + "." +
               std::to_string(info.st_ctim.tv_nsec);
    }
    return shown;
  }

  // Opens Software\Test twice with that settings file in a child process, as
  // an ordinary user with 1 GiB of address space, killed by SIGALRM after 5 s.
  struct ChildOpen {
    // True only if the child sent both answers and exited with 0. When it is false, the statuses
    // may still be the -1 they start with and mean nothing.
    bool finished = false;
    LSTATUS first = -1, second = -1;
    std::string err;
  };
  // The child sends its two statuses through a pipe and its stderr goes to a file, which is
  // truncated on each call and so holds just this child's messages. Each failing setup step exits
  // with a nonzero code, which the parent reports as not finished.
  ChildOpen OpenInChild(const std::string& registry) {
    std::string errFile = folder.path() + "/stderr.txt";
    int answer[2];
    if (pipe(answer) != 0) return {};
    pid_t child = fork();
    if (child == 0) {
      close(answer[0]);
      // The file is opened before the user changes, because the ordinary user may have no right to
      // create files in the folder. The descriptor stays usable afterwards.
      int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err < 0 || dup2(err, 2) < 0) _exit(101);
      // The group goes first, since after setuid the process no longer has the right to change it.
      // Without this step a run as root would pass over the mode bits and open the file that the
      // user should not be able to read.
      if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
        // A reader that keeps reading runs out of memory here, not the machine's.
        // AddressSanitizer reserves more than that for itself; alarm() still
        // ends a reader that never stops.
#ifndef __SANITIZE_ADDRESS__
      rlimit memory{rlim_t{1} << 30, rlim_t{1} << 30};
      setrlimit(RLIMIT_AS, &memory);
#endif
      // The cases compare stderr as a whole, and trace lines for the calls would be mixed in with
      // the messages.
      LayerTestSetTrace(false);
      setenv("DRALIN_REGISTRY", registry.c_str(), 1);
      // SIGALRM is not handled here, so its default action ends the process even while it is
      // blocked inside an open or a read.
      alarm(5);
      LSTATUS status[2];
      // Both opens run in the same process, so the second one shows what the layer remembers from
      // the first: the same status, but no repeated message.
      for (LSTATUS& s : status) {
        HKEY key = nullptr;
        s = RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Test", 0, KEY_READ, &key);
        if (key != nullptr) RegCloseKey(key);
      }
      // _exit skips the exit handlers and the stdio buffers that fork copied from the test
      // program; a normal exit could write the parent's pending output a second time.
      _exit(write(answer[1], status, sizeof status) == sizeof status ? 0 : 102);
    }
    // The parent must drop its own write end before reading. While it stays open, a child that
    // dies without answering would never produce end of file, and the read below would wait
    // forever.
    close(answer[1]);
    ChildOpen result;
    LSTATUS status[2] = {-1, -1};
    // The two statuses are sent in one write far smaller than PIPE_BUF, so this read gets both of
    // them or, at end of file, nothing.
    bool answered = read(answer[0], status, sizeof status) == sizeof status;
    close(answer[0]);
    int ended = 0;
    if (waitpid(child, &ended, 0) != child) return result;
    // Separates a reader that got stuck from one that failed in another way, which shows up just
    // as finished being false.
    EXPECT_FALSE(WIFSIGNALED(ended) && WTERMSIG(ended) == SIGALRM) << "the open waited on the file";
    result.finished = answered && WIFEXITED(ended) && WEXITSTATUS(ended) == 0;
    result.first = status[0];
    result.second = status[1];
    // Read after waitpid, when the child has ended and its messages are complete.
    result.err = ReadFileBytes(errFile);
    return result;
  }

  TempFolder folder;
  // Numbers the files made by Use and by the loop over special files, so their names do not
  // collide within a test.
  int files = 0;
};

// A dword comes back as four bytes, lowest first: 0000ABCD gives CD AB 00 00. Quoted text gains a
// NUL that counts in the size, so the 21 characters of a "quoted" back\slash make 22 bytes. A
// backslash at the end of a hex line joins the next line, whose leading spaces or tab are skipped.
TEST_F(RegistryTest, ReadsEveryDataForm) {
  Use(std::string(header) +
      "[HKEY_CURRENT_USER\\Software\\Test]\r\n"
      "\"Word\"=dword:0000ABCD\r\n"
      "\"Short word\"=dword:7\r\n"
      "\"Text\"=\"a \\\"quoted\\\" back\\\\slash\"\r\n"
      "\"Empty\"=\"\"\r\n"
      "@=\"the default\"\r\n"
      "\"Bytes\"=hex:00,ff,7F,1\r\n"
      "\"No bytes\"=hex:\r\n"
      "\"Expand\"=hex(2):25,00,41,00,25,00,00,00\r\n"
      "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
      "\"Quad\"=hex(b):01,02,03,04,05,06,07,08\r\n"
      "\"Long\"=hex:01,02,03,\\\r\n"
      "    04,05,\\\r\n"
      "\t06\r\n"
      "  \"Spaced\" = dword:00000002  \r\n");
  struct Case {
    // An empty name and a null name both mean the key's default value, written as @ in the file.
    const char* name;
    DWORD type;
    std::string data;
  } cases[] = {
      {"Word", REG_DWORD, std::string("\xCD\xAB\x00\x00", 4)},
      {"Short word", REG_DWORD, std::string("\x07\x00\x00\x00", 4)},
      {"Text", REG_SZ, std::string("a \"quoted\" back\\slash\0", 22)},
      {"Empty", REG_SZ, std::string("\0", 1)},
      {"", REG_SZ, std::string("the default\0", 12)},
      {nullptr, REG_SZ, std::string("the default\0", 12)},
      {"Bytes", REG_BINARY, std::string("\x00\xff\x7f\x01", 4)},
      {"No bytes", REG_BINARY, ""},
      // Version 5 files spell string data in UTF-16; the A functions give bytes.
      {"Expand", REG_EXPAND_SZ, std::string("%A%\0", 4)},
      {"Multi", REG_MULTI_SZ, std::string("a\0b\0\0", 5)},
      {"Quad", 0xb, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)},
      {"Long", REG_BINARY, std::string("\x01\x02\x03\x04\x05\x06", 6)},
      {"Spaced", REG_DWORD, std::string("\x02\x00\x00\x00", 4)},
      {"wORD", REG_DWORD, std::string("\xCD\xAB\x00\x00", 4)},
  };
  for (const Case& c : cases) {
    // A null name is a real case here, so the label needs its own text instead of the pointer.
    SCOPED_TRACE(c.name != nullptr ? c.name : "(null name)");
    Read read = Query("Software\\Test", c.name);
    EXPECT_EQ(read.status, ERROR_SUCCESS);
    EXPECT_EQ(read.type, c.type);
    EXPECT_EQ(read.data, c.data);
  }
  EXPECT_EQ(Query("Software\\Test", "Absent").status, ERROR_FILE_NOT_FOUND);
}

// In this older form the hex bytes of string data are 8-bit text already: 25,41,25,00 is returned
// unchanged, while the version 5 test above needs 25,00,41,00 and so on for the same %A%.
TEST_F(RegistryTest, Regedit4StringDataStaysAsWritten) {
  Use("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Test]\n\"Expand\"=hex(2):25,41,25,00\n");
  EXPECT_EQ(Query("software\\TEST", "expand").data, std::string("%A%\0", 4));
}

// UTF-8 text as a UTF-16LE file with its byte order mark. The lead byte alone
// says a sequence's length, so "\xED\xA0\x80" gives the lone surrogate D800.
std::string Utf16File(const std::string& text) {
  std::string bytes = "\xff\xfe";
  // Writes one 16-bit unit with the low byte first, as the FF FE mark announces.
  auto unit = [&](unsigned u) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  };
  for (std::size_t i = 0; i < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    // Nothing checks that the sequence is complete, so the text must hold whole sequences; a cut
    // one would be read past its end. Cases with stray 8-bit bytes therefore have no UTF-16 form
    // and are skipped.
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The shift keeps the payload bits of the lead byte. For the euro sign, E2 82 AC, the mask is
    // 0F and leaves 2; adding six bits from each following byte gives 82 and then 20AC.
    unsigned code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    // Code points past FFFF need two units. For 1F600 the remainder is F600: its upper bits, 3D,
    // give D83D and its lower ten, 200, give DE00. The hex case in the test below spells the same
    // pair as 3d,d8,00,de.
    if (code >= 0x10000) {
      unit(0xD800 + ((code - 0x10000) >> 10));
      unit(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      unit(code);
    }
    i += length;
  }
  return bytes;
}

// The A functions give Windows-1252 whatever the file spells its text in:
// UTF-16, UTF-8 in an 8-bit file, or 8-bit bytes that are no UTF-8 and so are
// taken as Windows-1252 already. Sizes count the converted bytes.
TEST_F(RegistryTest, StringsAreWindows1252) {
  struct Case {
    const char* what;
    std::string data;      // as the file spells it, in UTF-8 or raw bytes
    // Differs from eightBit for the lone surrogate: as a UTF-16 unit it turns into a question
    // mark, but its three bytes are not valid UTF-8, so the 8-bit file gives them back unchanged.
    const char* wide;      // what a UTF-16 file of that text gives, or null for no such file
    std::string eightBit;  // what an 8-bit file of those bytes gives
  } cases[] = {
      {"ASCII", "\"12\"", "12", "12"},
      {"e acute", "\"\u00e9!\"", "\xe9!", "\xe9!"},
      {"three that now fit in four bytes", "\"\u00e9\u00fc\u00df\"", "\xe9\xfc\xdf", "\xe9\xfc\xdf"},
      {"the euro sign and the rest of 0x80-0x9F", "\"\u20ac\u201a\u0178\"", "\x80\x82\x9f", "\x80\x82\x9f"},
      {"a C1 control that 1252 leaves undefined", "\"\u0081\"", "\x81", "\x81"},
      {"a character 1252 lacks", "\"<\u4e2d>\"", "<?>", "<?>"},
      {"a surrogate pair is one character", "\"\U0001f600!\"", "?!", "?!"},
      {"a lone surrogate", "\"\xed\xa0\x80!\"", "?!", "\xed\xa0\x80!"},
      {"8-bit bytes that are no UTF-8", "\"\xe9! \xe2\x82\"", nullptr, "\xe9! \xe2\x82"},
      {"UTF-8 and 1252 bytes side by side", "\"\xe9 \u00e9\"", nullptr, "\xe9 \xe9"},
      {"UTF-16 string data in hex", "hex(1):e9,00,ac,20,3d,d8,00,de,00,00", "\xe9\x80?", "\xe9\x80?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = std::string(header) + "[HKEY_CURRENT_USER\\Software\\Test]\r\n\"V\"=" + c.data + "\r\n";
    for (bool wide : {true, false}) {
      if (wide && c.wide == nullptr) continue;
      SCOPED_TRACE(wide ? "UTF-16" : "8-bit");
      Use(wide ? Utf16File(text) : text);
      // The stored string ends in a NUL that the file does not spell out in quoted text, and the
      // returned size counts it.
      std::string expected = std::string(wide ? c.wide : c.eightBit) + '\0';
      Read read = Query("Software\\Test", "V");
      EXPECT_EQ(read.status, ERROR_SUCCESS);
      EXPECT_EQ(read.data, expected);

      HKEY key = nullptr;
      ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Test", 0, KEY_READ, &key), ERROR_SUCCESS);
      // Without a buffer the call just reports the size, and it must be the converted one. For e
      // acute and an exclamation mark that is 3 bytes with the NUL, not the 4 of UTF-8 or the 6 of
      // UTF-16.
      DWORD size = 0;
      EXPECT_EQ(RegQueryValueExA(key, "V", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
      EXPECT_EQ(size, expected.size());
      BYTE buffer[64];
      // One byte short of the need must be refused, and the size then tells how much is needed. A
      // size counted before conversion would show up here.
      size = static_cast<DWORD>(expected.size() - 1);
      EXPECT_EQ(RegQueryValueExA(key, "V", nullptr, nullptr, buffer, &size), ERROR_MORE_DATA);
      EXPECT_EQ(size, expected.size());
      EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    }
  }
  // REGEDIT4 spells string data in hex in the code page already.
  Use("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Test]\r\n\"V\"=\"\xc3\xa9\"\r\n\"H\"=hex(1):c3,a9,00\r\n");
  // The header changes how hex string data is taken, not quoted text: the quoted C3 A9 is still
  // recognized as UTF-8 and becomes the single byte E9.
  EXPECT_EQ(Query("Software\\Test", "V").data, std::string("\xe9\0", 2));
  EXPECT_EQ(Query("Software\\Test", "H").data, std::string("\xc3\xa9\0", 3));
}

// Key and value names are Windows-1252 too, as the A functions are given them.
TEST_F(RegistryTest, NamesAreWindows1252) {
  std::string text = std::string(header) +
                     "[HKEY_CURRENT_USER\\Software\\Caf\u00e9]\r\n"
                     "\"Cr\u00e8me \u20ac\"=dword:00000007\r\n";
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "UTF-16" : "8-bit");
    Use(wide ? Utf16File(text) : text);
    // The query changes the case of ASCII letters; the accented letters and the euro sign are
    // given as the single bytes the file's text converts to.
    Read read = Query("software\\caf\xe9", "CR\xe8ME \x80");
    EXPECT_EQ(read.status, ERROR_SUCCESS);
    EXPECT_EQ(read.data, std::string("\x07\0\0\0", 4));
    // In Windows-1252 the UTF-8 form C3 A9 is two characters, so it cannot match a key whose name
    // ends in the one byte E9.
    EXPECT_EQ(Query("Software\\Caf\u00e9", "Cr\xe8me \x80").status, ERROR_FILE_NOT_FOUND)
        << "UTF-8 is no key name here";
  }
}

TEST_F(RegistryTest, KeysAreFoundCaseInsensitivelyWithTheirParents) {
  Use(std::string(header) + "[HKEY_CURRENT_USER\\Software\\A\\B]\r\n\"V\"=dword:00000001\r\n");
  // The file names just the deepest key, yet each parent must open as well. The empty path opens
  // the root itself.
  for (const char* path : {"Software\\A\\B", "SOFTWARE\\a\\b", "Software\\A", "Software", ""}) {
    SCOPED_TRACE(path);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  }
  HKEY parent = nullptr, child = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\a", 0, KEY_READ, &parent), ERROR_SUCCESS);
  // A subkey path is taken relative to the handle it is opened from, so this reaches the same key
  // as the full path.
  ASSERT_EQ(RegOpenKeyExA(parent, "b", 0, KEY_READ, &child), ERROR_SUCCESS);
  BYTE data[4];
  DWORD size = 4;
  EXPECT_EQ(RegQueryValueExA(child, "v", nullptr, nullptr, data, &size), ERROR_SUCCESS);
  RegCloseKey(child);
  RegCloseKey(parent);
  // Starts as a non-null value so that the check below proves a failed open sets the handle to
  // null.
  HKEY missing = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\A\\C", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(missing, nullptr);
}

// The statements act in file order. Deleting a key takes its subkeys along, value lines under a
// deletion header are dropped and do not bring the key back, and a key named again after its
// deletion starts out empty: Back has New but no longer Old.
TEST_F(RegistryTest, DeletionsOfKeysAndValues) {
  Use(std::string(header) +
      "[HKEY_CURRENT_USER\\Software\\Gone\\Deep]\r\n\"V\"=dword:1\r\n"
      "[HKEY_CURRENT_USER\\Software\\Back]\r\n\"Old\"=dword:1\r\n"
      "[HKEY_CURRENT_USER\\Software\\Kept]\r\n\"V\"=dword:1\r\n\"W\"=dword:2\r\n"
      "[-HKEY_CURRENT_USER\\Software\\gone]\r\n\"Dropped\"=dword:3\r\n"
      "[-HKEY_CURRENT_USER\\Software\\Back]\r\n"
      "[HKEY_CURRENT_USER\\Software\\Back]\r\n\"New\"=dword:1\r\n"
      "[HKEY_CURRENT_USER\\Software\\Kept]\r\n\"v\"=-\r\n");
  EXPECT_EQ(Query("Software\\Gone", "V").status, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Query("Software\\Gone\\Deep", "V").status, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Query("Software\\Back", "Old").status, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Query("Software\\Back", "New").status, ERROR_SUCCESS);
  EXPECT_EQ(Query("Software\\Kept", "V").status, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Query("Software\\Kept", "W").status, ERROR_SUCCESS);
}

TEST_F(RegistryTest, SizesAndMoreData) {
  Use(std::string(header) + "[HKEY_CURRENT_USER\\Software\\Test]\r\n\"Eight\"=hex:1,2,3,4,5,6,7,8\r\n");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Test", 0, KEY_READ, &key), ERROR_SUCCESS);
  // The nines make a write visible, so the check after the refused query can show that the buffer
  // was left alone.
  BYTE buffer[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  DWORD size = 4, type = 0;
  // Even a refused query reports the type and the full size, so a caller can get a larger buffer
  // and ask again.
  EXPECT_EQ(RegQueryValueExA(key, "Eight", nullptr, &type, buffer, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(buffer[0], 9) << "a refused query writes nothing";
  size = 0;
  EXPECT_EQ(RegQueryValueExA(key, "Eight", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 8u);
  size = 8;
  EXPECT_EQ(RegQueryValueExA(key, "Eight", nullptr, nullptr, buffer, &size), ERROR_SUCCESS);
  EXPECT_EQ(buffer[7], 8);
  // A buffer without a size is an error, since the call could not know how much room there is.
  EXPECT_EQ(RegQueryValueExA(key, "Eight", nullptr, nullptr, buffer, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // The first close ends the handle, so a second close and a later query must both be refused.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegQueryValueExA(key, "Eight", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, MissingFileHasOnlyTheRoot) {
  // Set directly because Use would create the file.
  setenv("DRALIN_REGISTRY", (folder.path() + "/absent.reg").c_str(), 1);
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_ALL_ACCESS, &key), ERROR_FILE_NOT_FOUND);
  // A null subkey means the root key itself, which exists even without a file.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, nullptr, 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST_F(RegistryTest, FullAccessNeedsAWritableFile) {
  std::string path = Use(std::string(header) + "[HKEY_CURRENT_USER\\Software\\Test]\r\n");
  // The child may run under another user id and needs to be able to pass through the folder;
  // otherwise the opens would fail because of the folder and not because of the file's mode.
  chmod(folder.path().c_str(), 0755);
  chmod(path.c_str(), 0444);
  // Root may write any file, so the check runs as an ordinary user.
  pid_t child = fork();
  // A failed gtest check in the child would be recorded in the child's copy of the process alone,
  // so each check has its own exit code, which the parent then reports.
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Test", 0, KEY_ALL_ACCESS, &key) != ERROR_ACCESS_DENIED) _exit(1);
    if (key != nullptr) _exit(2);
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Test", 0, KEY_READ, &key) != ERROR_SUCCESS) _exit(3);
    // A missing key is reported as missing even when full access to the file would be refused, so
    // the search comes before the verdict on writing.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Absent", 0, KEY_ALL_ACCESS, &key) != ERROR_FILE_NOT_FOUND) _exit(4);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  chmod(path.c_str(), 0644);
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Test", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST_F(RegistryTest, EachBadLineIsOneWarningAndTheRestIsRead) {
  std::string text = std::string(header) +
                     "[HKEY_CURRENT_USER\\Software\\Test]\r\n"  // line 3
                     "\"A\"=dword:1\r\n"                        // 4
                     "garbage\r\n"                              // 5
                     "\"B\"=dword:123456789\r\n"                // 6: nine digits
                     "\"C\"=\"no end\r\n"                       // 7
                     "\"D\"=hex:1,zz\r\n"                       // 8
                     "\"E\"=\"bad \\q escape\"\r\n"             // 9
                     "[NOT_A_ROOT\\x]\r\n"                      // 10
                     "\"Hidden\"=dword:1\r\n"                   // 11: under the bad key, dropped silently
                     "[HKEY_CURRENT_USER\\Software\\Test]\r\n"  // 12
                     "\"F\"\r\n"                                // 13
                     "\"G\"=dword:2\r\n";                       // 14
  // The comments beside the text give the line numbers that the warnings must carry. Opening the
  // key for G reads the whole file, so one query is enough to collect them.
  std::string path = Use(text);
  std::string err = CaptureStderrOf([&] { EXPECT_EQ(Query("Software\\Test", "G").status, ERROR_SUCCESS); }, false);
  std::vector<std::string> lines = SplitLines(err);
  std::vector<int> warned;
  for (const std::string& line : lines) {
    std::string prefix = "dralin: " + path + ":";
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    // atoi stops at the colon after the number, which leaves the line number alone.
    warned.push_back(std::atoi(line.c_str() + prefix.size()));
  }
  EXPECT_EQ(warned, (std::vector<int>{5, 6, 7, 8, 9, 10, 13}));
  EXPECT_EQ(Query("Software\\Test", "A").status, ERROR_SUCCESS);
  // A dword with nine digits is refused as a whole, not cut down to eight, so the value does not
  // exist.
  EXPECT_EQ(Query("Software\\Test", "B").status, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ReadFileBytes(path), text) << "reading never changes the file";

  // Read once: later opens of the same, unchanged file say nothing more.
  EXPECT_EQ(CaptureStderrOf([&] { Query("Software\\Test", "A"); }, false), "");
}

// A file of many bad lines says the first twenty, then how many more.
TEST_F(RegistryTest, WarningsStopAfterTwentyAFile) {
  // The limit and both sides of its edge: 20 bad lines give 20 warnings and no summary, 21 give a
  // summary for 1 more, and 1000 one for 980. The good line after them must still be read.
  for (int bad : {20, 21, 1000}) {
    SCOPED_TRACE(bad);
    std::string text = std::string(header) + "[HKEY_CURRENT_USER\\Software\\Test]\r\n";
    for (int i = 0; i < bad; ++i) text += "garbage\r\n";
    text += "\"G\"=dword:2\r\n";
    std::string path = Use(text);
    std::string err = CaptureStderrOf([&] { EXPECT_EQ(Query("Software\\Test", "G").status, ERROR_SUCCESS); }, false);
    std::vector<std::string> lines = SplitLines(err);
    ASSERT_EQ(lines.size(), bad > 20 ? 21u : 20u) << err.substr(0, 2000);
    for (int i = 0; i < 20; ++i) {
      EXPECT_EQ(lines[i], "dralin: " + path + ":" + std::to_string(i + 4) + ": line ignored: not a key, a value or a comment");
    }
    if (bad > 20) {
      EXPECT_EQ(lines[20], "dralin: " + path + ": " + std::to_string(bad - 20) + " more lines ignored");
    }
  }
}

TEST_F(RegistryTest, HostileFilesAreReadWithoutHarm) {
  // Shapes the fuzzer explored: ends in the middle of a statement, stray bytes,
  // broken encodings. Each gives the keys it can and warnings, nothing more.
  const std::string key = "[HKEY_CURRENT_USER\\Software\\Test]\n";
  struct Case {
    const char* what;
    std::string text;
    // The expected result of opening Software\Test. The key is found when its own line was read
    // before the broken part, and is missing when the file never names it or when deleting the
    // root took it away.
    LSTATUS keyFound;
  } cases[] = {
      {"continuation at the end", std::string(header) + key + "\"A\"=hex:01,\\", ERROR_SUCCESS},
      {"lone bracket", std::string(header) + "[", ERROR_FILE_NOT_FOUND},
      {"lone quote", std::string(header) + key + "\"", ERROR_SUCCESS},
      {"NUL bytes", std::string(header) + key + std::string("\"A\0\"=dword:1\n\0\n", 16), ERROR_SUCCESS},
      {"empty key", std::string(header) + "[]\n[-]\n[\\\\]\n", ERROR_FILE_NOT_FOUND},
      {"very long line", std::string(header) + key + "\"A\"=\"" + std::string(200000, 'x') + "\"\n", ERROR_SUCCESS},
      {"byte order mark only", "\xff\xfe", ERROR_FILE_NOT_FOUND},
      {"odd UTF-16", "\xff\xfeW\0i\0n", ERROR_FILE_NOT_FOUND},
      {"lone surrogate", std::string("\xff\xfe\x00\xd8[\0", 6), ERROR_FILE_NOT_FOUND},
      {"hex type overflow", std::string(header) + key + "\"A\"=hex(ffffffffffff):01\n", ERROR_SUCCESS},
      {"deleting the root", std::string(header) + key + "[-HKEY_CURRENT_USER]\n", ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Use(c.text);
    HKEY opened = nullptr;
    CaptureStderrOf(
        [&] { EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Test", 0, KEY_READ, &opened), c.keyFound); },
        false);
    if (opened != nullptr) RegCloseKey(opened);
  }
}

TEST_F(RegistryTest, MissingHeaderIsSaidAndTheFileStillRead) {
  std::string path = Use("[HKEY_CURRENT_USER\\Software\\Test]\n\"A\"=dword:1\n");
  std::string err = CaptureStderrOf([&] { EXPECT_EQ(Query("Software\\Test", "A").status, ERROR_SUCCESS); }, false);
  EXPECT_NE(err.find(path + ":1:"), std::string::npos) << err;
}

TEST_F(RegistryTest, AChangedFileIsReadAgain) {
  std::string path = Use(std::string(header) + "[HKEY_CURRENT_USER\\Software\\Test]\r\n\"A\"=dword:1\r\n");
  EXPECT_EQ(Query("Software\\Test", "A").data, std::string("\x01\0\0\0", 4));
  // Writes to the same path again, where Use would pick a new one. The longer dword also changes
  // the file's size, so the two versions differ in more than their times.
  folder.Write(path.substr(path.rfind('/') + 1),
               std::string(header) + "[HKEY_CURRENT_USER\\Software\\Test]\r\n\"A\"=dword:00000202\r\n");
  EXPECT_EQ(Query("Software\\Test", "A").data, std::string("\x02\x02\0\0", 4));
}

TEST_F(RegistryTest, KeysExistThroughTheirSubkeysOnly) {
  // '!' sorts before the backslash and 'a' after it: neither "B!x" nor "Ba" is
  // under "B". A deleted key's parent stays; deleting a missing key makes nothing.
  Use(std::string(header) +
      "[HKEY_CURRENT_USER\\S\\B!x]\r\n[HKEY_CURRENT_USER\\S\\Ba]\r\n[HKEY_CURRENT_USER\\S\\B\\Z]\r\n"
      "[-HKEY_CURRENT_USER\\S\\B]\r\n"
      "[HKEY_CURRENT_USER\\T\\B!x]\r\n[HKEY_CURRENT_USER\\T\\Ba]\r\n"
      "[HKEY_CURRENT_USER\\U\\V\\W]\r\n[-HKEY_CURRENT_USER\\U\\V\\W]\r\n"
      "[-HKEY_CURRENT_USER\\Nothing\\Here]\r\n");
  // T\B is the trap: T\B!x and T\Ba share its first letters but are siblings. In sorted order the
  // backslash, 5C, lies between the exclamation mark, 21, and the letter a, 61, so looking at just
  // the next name after B is not enough to decide whether B has subkeys.
  struct Case {
    const char* path;
    LSTATUS status;
  } cases[] = {
      {"S", ERROR_SUCCESS},           {"S\\B!x", ERROR_SUCCESS},         {"S\\Ba", ERROR_SUCCESS},
      {"S\\B", ERROR_FILE_NOT_FOUND}, {"S\\B\\Z", ERROR_FILE_NOT_FOUND}, {"T\\B", ERROR_FILE_NOT_FOUND},
      {"U\\V", ERROR_SUCCESS},        {"U\\V\\W", ERROR_FILE_NOT_FOUND}, {"Nothing", ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, c.path, 0, KEY_READ, &key), c.status);
    if (key != nullptr) RegCloseKey(key);
  }
}

TEST_F(RegistryTest, KeyTwentyThousandDeepOpensAtEveryDepth) {
  const int depth = 20000;
  std::string deepest;
  // For k1\k2\k3 the entries 1 to 3 are 2, 5 and 8. Entry 0 stays 0. One past ends[n] skips the
  // backslash and lands on the name after it.
  std::vector<std::size_t> ends(depth + 1);  // the first n names are deepest.substr(0, ends[n])
  for (int i = 1; i <= depth; ++i) {
    deepest += (i > 1 ? "\\k" : "k") + std::to_string(i);
    ends[i] = deepest.size();
  }
  auto first = [&](int n) { return deepest.substr(0, ends[n]); };
  std::string key = "[HKEY_CURRENT_USER\\" + deepest + "]\r\n";
  Use(std::string(header) + key + "\"V\"=dword:5\r\n");
  // The whole path is 128893 characters, so a fixed path buffer, or recursion with a stack frame
  // per level, would be put under strain here.
  EXPECT_EQ(Query(deepest.c_str(), "V").data, std::string("\x05\0\0\0", 4));

  HKEY middle = nullptr, last = nullptr, none = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, first(10000).c_str(), 0, KEY_READ, &middle), ERROR_SUCCESS);
  // Opens the remaining 10000 names from the middle handle, beginning with k10001.
  ASSERT_EQ(RegOpenKeyExA(middle, deepest.substr(ends[10000] + 1).c_str(), 0, KEY_READ, &last), ERROR_SUCCESS);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(last, "v", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExA(middle, "v", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // k10002 lies one level further down, under k10001. Finding it from here would mean the search
  // skips levels.
  EXPECT_EQ(RegOpenKeyExA(middle, "k10002", 0, KEY_READ, &none), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExA(last, "k20001", 0, KEY_READ, &none), ERROR_FILE_NOT_FOUND);
  RegCloseKey(last);
  RegCloseKey(middle);

  Use(std::string(header) + key + "\"V\"=dword:5\r\n[-HKEY_CURRENT_USER\\" + deepest + "]\r\n");
  EXPECT_EQ(Query(deepest.c_str(), "V").status, ERROR_FILE_NOT_FOUND);
  // Deleting the deepest key leaves its ancestors in place, checked at the direct parent, in the
  // middle and at the top.
  for (int kept : {depth - 1, 10000, 1}) {
    SCOPED_TRACE(kept);
    HKEY parent = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, first(kept).c_str(), 0, KEY_READ, &parent), ERROR_SUCCESS);
    RegCloseKey(parent);
  }
}

TEST_F(RegistryTest, KeyWithAHundredThousandValues) {
  std::string text = std::string(header) + "[HKEY_CURRENT_USER\\Software\\Test]\r\n";
  // The last digit is the value, so v99999 holds 9 and a mix-up between neighbouring entries would
  // show.
  for (int i = 0; i < 100000; ++i) text += "\"v" + std::to_string(i) + "\"=dword:" + std::to_string(i % 10) + "\r\n";
  // A value written again or deleted is found by any spelling of its name.
  text += "\"V0\"=dword:00000007\r\n\"V50000\"=-\r\n";
  Use(text);
  EXPECT_EQ(Query("Software\\Test", "v0").data, std::string("\x07\0\0\0", 4));
  EXPECT_EQ(Query("Software\\Test", "V99999").data, std::string("\x09\0\0\0", 4));
  EXPECT_EQ(Query("Software\\Test", "v50000").status, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Query("Software\\Test", "v100000").status, ERROR_FILE_NOT_FOUND);
}

// Settings files no reader should wait on, fill memory with, or take for a
// file. Each opens in a child that dies after 5 s, so a reader that blocks
// fails the case instead of hanging the suite.
TEST_F(RegistryTest, FilesThatAreNotSettingsFilesAreTakenAsMissing) {
  const off_t limit = 64 * 1024 * 1024;
  // Ends in an open comment, so the NUL padding that sparse adds becomes part of that comment line
  // and the key before it stays readable.
  const std::string settings = std::string(header) + "[HKEY_CURRENT_USER\\Software\\Test]\r\n;";
  // The settings, then NUL bytes to the size: a comment line that costs nothing on disk.
  auto sparse = [&](off_t size) {
    // The size is captured by value because it is a parameter of sparse and is gone once sparse
    // returns; settings outlives the cases and can be held by reference.
    return [&settings, size](const std::string& path) {
      int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(write(fd, settings.data(), settings.size()), static_cast<ssize_t>(settings.size()));
      ASSERT_EQ(ftruncate(fd, size), 0);
      close(fd);
    };
  };
  // A size limit alone would not catch the FIFO or /dev/zero, as both report a size of zero, so
  // the kind of file has to be checked as well.
  const char* const notRegular = "dralin: the settings file PATH is not a regular file; it is taken as missing";
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    LSTATUS status;
    std::string said;  // all of stderr, with PATH for the file's path
  } cases[] = {
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }, ERROR_FILE_NOT_FOUND,
       notRegular},
      {"a symlink to /dev/zero", [](const std::string& path) { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); },
       ERROR_FILE_NOT_FOUND, notRegular},
      {"a directory", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0); }, ERROR_FILE_NOT_FOUND,
       notRegular},
      {"one byte over 64 MiB", sparse(limit + 1), ERROR_FILE_NOT_FOUND,
       "dralin: the settings file PATH is larger than 64 MiB; the defaults are used"},
      {"exactly 64 MiB", sparse(limit), ERROR_SUCCESS, ""},
      {"a symlink to a settings file",
       [&](const std::string& path) {
         // The link target is relative and resolves from the link's own folder, where this file is
         // written.
         folder.Write("target.reg", settings);
         ASSERT_EQ(symlink("target.reg", path.c_str()), 0);
       },
       ERROR_SUCCESS, ""},
      {"a file the user cannot read",
       [&](const std::string& path) {
         folder.Write(path.substr(path.rfind('/') + 1), settings);
         ASSERT_EQ(chmod(path.c_str(), 0), 0);
       },
       ERROR_ACCESS_DENIED, "dralin: cannot read the settings file PATH: Permission denied"},
  };
  chmod(folder.path().c_str(), 0755);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = folder.path() + "/case" + std::to_string(++files) + ".reg";
    c.make(path);
    // A failed ASSERT inside make just leaves that function, so the loop has to look for it here
    // before it uses a file that was not made.
    if (HasFatalFailure()) return;
    // Taken after the file is complete and before the child opens it, so a difference later can be
    // put down to the reading.
    std::string before = Identity(path);
    std::string said = c.said;
    if (std::size_t at = said.find("PATH"); at != std::string::npos) said.replace(at, 4, path);

    ChildOpen opened = OpenInChild(path);
    EXPECT_TRUE(opened.finished);
    // Without a finished child the statuses carry no answer, and comparing them would add failures
    // that say nothing new.
    if (!opened.finished) continue;
    EXPECT_EQ(opened.first, c.status);
    EXPECT_EQ(opened.second, c.status);
    // Said once: the second open finds the file unchanged and says nothing more.
    EXPECT_EQ(opened.err, said.empty() ? "" : said + "\n");
    EXPECT_EQ(Identity(path), before) << "reading never changes the file";
  }
}

TEST_F(RegistryTest, TraceShowsEachCall) {
  Use(std::string(header) + "[HKEY_CURRENT_USER\\Software\\Test]\r\n\"Mouse Threshold\"=dword:1\r\n");
  // Captured with the default second argument, where tests that want just the messages pass false.
  // Each line shows the status after the equals sign and, in brackets, what the call gave back:
  // the new handle, or the value's type and size.
  std::string err = CaptureStderrOf([&] { Query("Software\\Test", "Mouse Threshold"); });
  EXPECT_EQ(SplitLines(err), (std::vector<std::string>{
                                 "RegOpenKeyExA(0x80000001, \"Software\\Test\", 0, 0x20019, ...) = 0 [0x1]",
                                 "RegQueryValueExA(0x1, \"Mouse Threshold\", ..., 256) = 0 [type 4, size 4]",
                                 "RegCloseKey(0x1) = 0",
                             }));
}

}  // namespace
