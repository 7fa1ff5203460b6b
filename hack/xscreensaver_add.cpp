// dralin --xscreensaver-add. XScreenSaver 6 takes its display modes from the
// "programs" resource: the user's ~/.xscreensaver first, then every entry of
// the system's app-defaults list that the user's lacks. DRALIN is in neither
// until it is added, and no package may edit XScreenSaver's own file, so this
// edits the user's: DRALIN's entry goes at the end of the list, where it moves
// no other entry's number ("selected:" counts them), and every other line stays
// as it was. A missing file is made from the system's list, as
// xscreensaver-settings would write it. Plain file work: no X.
#include "xscreensaver_add.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Where Debian's XScreenSaver keeps its defaults and its display modes; the
// daemon puts the latter first on the PATH of the modes it runs.
const char systemDefaults[] = "/etc/X11/app-defaults/XScreenSaver";
const char systemModes[] = "/usr/libexec/xscreensaver";
// Larger than any list a person keeps; a bigger file is not XScreenSaver's.
constexpr off_t kLargestFile = 16 * 1024 * 1024;

int Fail(const std::string& message) {
  std::fprintf(stderr, "dralin: cannot add DRALIN to XScreenSaver's list: %s\n", message.c_str());
  return 1;
}

std::string Home() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return home;
  const passwd* entry = getpwuid(getuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? resolved : "";
}

// The display mode of this installed tree: libexec/xscreensaver/dralin beside bin/.
std::string InstalledMode() {
  std::string self = RealPath("/proc/self/exe");
  if (self.empty()) return "";
  std::string mode = self.substr(0, self.rfind('/')) + "/../libexec/xscreensaver/dralin";
  struct stat info {};
  if (stat(mode.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || access(mode.c_str(), X_OK) != 0) return "";
  return RealPath(mode);
}

// A path as one word of sh syntax, which is what a programs line holds.
std::string ShellWord(const std::string& word) {
  bool plain = !word.empty();
  for (char c : word)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || std::strchr("/._+-", c) != nullptr)) plain = false;
  if (plain) return word;
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

bool ReadFile(const std::string& path, std::string& text, std::string& why) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kLargestFile) {
    why = S_ISREG(info.st_mode) ? "it is larger than 16 MiB" : "it is not a regular file";
    close(fd);
    return false;
  }
  text.clear();
  char buffer[65536];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
  if (got < 0) why = std::strerror(errno);
  close(fd);
  return got == 0;
}

// The file's lines, each with its line end (the last may have none).
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

std::string WithoutLineEnd(const std::string& line) {
  std::size_t end = line.size();
  while (end > 0 && (line[end - 1] == '\n' || line[end - 1] == '\r')) --end;
  return line.substr(0, end);
}

std::string Trimmed(const std::string& text) {
  std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return "";
  return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

bool Continues(const std::string& line) {
  std::string body = WithoutLineEnd(line);
  return !body.empty() && body.back() == '\\';
}

// "programs:" (or the app-defaults' "*programs:") opening a line.
bool OpensPrograms(const std::string& line) {
  std::size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos) return false;
  if (line[at] == '*') ++at;
  if (line.compare(at, 8, "programs") != 0) return false;
  at = line.find_first_not_of(" \t", at + 8);
  return at != std::string::npos && line[at] == ':';
}

// The first and last line of the last programs resource; false when there is none.
bool FindPrograms(const std::vector<std::string>& lines, std::size_t& first, std::size_t& last) {
  bool found = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!OpensPrograms(lines[i])) continue;
    found = true;
    first = i;
    last = i;
    while (Continues(lines[last]) && last + 1 < lines.size()) ++last;
    i = last;
  }
  return found;
}

// The resource's value: its lines joined, the continuing backslashes gone.
std::string Value(const std::vector<std::string>& lines, std::size_t first, std::size_t last) {
  std::string value;
  for (std::size_t i = first; i <= last; ++i) {
    std::string body = WithoutLineEnd(lines[i]);
    if (i == first) body = body.substr(body.find(':') + 1);
    if (!body.empty() && body.back() == '\\') body.pop_back();
    value += body;
  }
  return value;
}

// The value's entries ("\n" between them), blank ones left out.
std::vector<std::string> Entries(const std::string& value) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  while (start <= value.size()) {
    std::size_t end = value.find("\\n", start);
    if (end == std::string::npos) end = value.size();
    std::string entry = Trimmed(value.substr(start, end - start));
    if (!entry.empty()) entries.push_back(entry);
    start = end + 2;
  }
  return entries;
}

// An entry runs DRALIN when a word of its command, quotes aside, is a program
// called dralin: "dralin --root", a full path, an "sh -c 'exec dralin /p ...'"
// line. Its "-" (turned off), visual ("GL:") and "name" go first. That word
// comes back in program; a path quoted whole (as ShellWord writes one with a
// space) is one word.
bool RunsDralin(const std::string& entry, bool& off, std::string& program) {
  std::string rest = Trimmed(entry);
  off = !rest.empty() && rest[0] == '-';
  auto named = [](const std::string& word) {
    std::size_t slash = word.rfind('/');
    return word.substr(slash == std::string::npos ? 0 : slash + 1) == "dralin";
  };
  std::string word;
  for (std::size_t i = 0; i <= rest.size(); ++i) {
    char c = i < rest.size() ? rest[i] : ' ';
    if (c == '\'' && word.empty()) {
      std::size_t end = rest.find('\'', i + 1);
      std::string quoted = end == std::string::npos ? "" : rest.substr(i + 1, end - i - 1);
      if (quoted.find('/') != std::string::npos && quoted.find(' ') != std::string::npos && named(quoted)) {
        program = quoted;
        return true;
      }
    }
    if (c != ' ' && c != '\t' && c != '"' && c != '\'' && c != ';' && c != '&' && c != '|' && c != '(' && c != ')') {
      word += c;
      continue;
    }
    if (named(word)) {
      program = word;
      return true;
    }
    word.clear();
  }
  return false;
}

// Whether the daemon would find that program: an absolute path to an
// executable file, or a bare name in its folder of displays or on PATH. A word
// that cannot be judged here (a relative path, one the shell expands) counts
// as there.
bool ProgramThere(const std::string& program) {
  if (program.find_first_of("$~`") != std::string::npos) return true;
  if (program[0] == '/') return access(program.c_str(), X_OK) == 0;
  if (program.find('/') != std::string::npos) return true;
  const char* path = std::getenv("PATH");
  std::string folders = std::string(systemModes) + ":" + (path != nullptr ? path : "/usr/bin:/bin");
  for (std::size_t start = 0; start <= folders.size();) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(start, end - start);
    std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
    struct stat info {};
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return true;
    start = end + 1;
  }
  return false;
}

// The broken entry replaced where it stands, so that its number and its "-"
// stay: false when it is not whole on one line of the resource.
bool ReplaceEntry(std::vector<std::string>& lines, std::size_t first, std::size_t last, const std::string& entry,
                  const std::string& replacement) {
  for (std::size_t i = first; i <= last; ++i) {
    std::size_t at = lines[i].find(entry);
    if (at == std::string::npos || lines[i].find(entry, at + 1) != std::string::npos) continue;
    lines[i].replace(at, entry.size(), replacement);
    return true;
  }
  return false;
}

// DRALIN's entry, laid out as the system's are. No "GL:" visual: the saver
// draws in an OpenGL window of its own inside the daemon's, and the daemon
// skips an entry whose visual it cannot find.
// The name in quotes is the one the settings' list shows; without it the list
// shows the program's name capitalised ("Dralin").
std::string EntryText(const std::string& command) { return "\"DRALIN\"\t" + command; }
std::string EntryLine(const std::string& command, bool continues) {
  return "\t\t\t\t" + EntryText(command) + "\t\t\t    \\n" + (continues ? "\\" : "") + "\n";
}

// Lines first..last of lines hold a programs resource: DRALIN's entry goes
// after its last entry. When the resource ends on a blank line, the entry goes
// before it and nothing else changes; when it ends on an entry (as
// xscreensaver-settings writes it), that line gets the backslash that carries
// the list on to the new one. The entry's number in the list comes back.
std::size_t AppendEntry(std::vector<std::string>& lines, std::size_t first, std::size_t last, const std::string& command) {
  std::string value = Value(lines, first, last);
  std::size_t number = Entries(value).size() + 1;
  std::string tail = Trimmed(value);
  bool separated = tail.empty() || tail.size() < 2 || tail.compare(tail.size() - 2, 2, "\\n") == 0;
  std::string lastBody = WithoutLineEnd(lines[last]);
  bool blankEnd = last > first && Trimmed(lastBody).empty();
  if (blankEnd) {
    lines.insert(lines.begin() + static_cast<long>(last), (separated ? "" : "\\n") + EntryLine(command, true));
    return number;
  }
  std::string lineEnd = lines[last].substr(lastBody.size());
  if (lineEnd.empty()) lineEnd = "\n";
  if (Continues(lines[last])) {
    // The file ends inside the list: its last line continues into nothing.
    lines[last] = lastBody + lineEnd;
  } else {
    lines[last] = lastBody + (separated ? "" : " \\n") + "\\" + lineEnd;
  }
  lines.insert(lines.begin() + static_cast<long>(last) + 1, EntryLine(command, false));
  return number;
}

// The system's programs resource as lines of a user's file ("programs:" without
// the app-defaults' "*"), or a list with nothing in it.
std::vector<std::string> SystemPrograms(bool& fromSystem) {
  std::string text, why;
  std::vector<std::string> block;
  std::size_t first = 0, last = 0;
  fromSystem = false;
  if (ReadFile(systemDefaults, text, why)) {
    std::vector<std::string> lines = Lines(text);
    if (FindPrograms(lines, first, last)) {
      block.assign(lines.begin() + static_cast<long>(first), lines.begin() + static_cast<long>(last) + 1);
      std::size_t star = block[0].find('*');
      if (star != std::string::npos && star < block[0].find("programs")) block[0].erase(star, 1);
      if (!block.back().empty() && block.back().back() != '\n') block.back() += "\n";
      fromSystem = true;
    }
  }
  if (!fromSystem) block = {"programs:\t\\\n", "\n"};
  return block;
}

// The new text beside the file, then renamed over it: a reader never sees half
// of it. The file keeps its mode and owner; a new one gets 0644 less the umask.
bool WriteFile(const std::string& path, const std::string& text, const struct stat* old, std::string& why) {
  std::string folder = path.substr(0, path.rfind('/') + 1);
  std::string temporary = folder + ".xscreensaver.dralin-XXXXXX";
  int fd = mkstemp(temporary.data());
  if (fd < 0) {
    why = "cannot write in " + folder + ": " + std::strerror(errno);
    return false;
  }
  mode_t mask = umask(0);
  umask(mask);
  mode_t mode = old != nullptr ? (old->st_mode & 07777) : (0644 & ~mask);
  bool ok = fchmod(fd, mode) == 0;
  if (old != nullptr && (old->st_uid != geteuid() || old->st_gid != getegid()))
    ok = fchown(fd, old->st_uid, old->st_gid) == 0 && ok;
  std::size_t done = 0;
  while (ok && done < text.size()) {
    ssize_t wrote = write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    ok = wrote > 0;
    if (ok) done += static_cast<std::size_t>(wrote);
  }
  ok = ok && fsync(fd) == 0;
  int error = errno;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    why = "cannot write " + path + ": " + std::strerror(error != 0 ? error : errno);
    unlink(temporary.c_str());
  }
  return ok;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

}  // namespace

int LayerAddToXScreenSaver() {
  std::string home = Home();
  if (home.empty()) return Fail("no home folder ($HOME is not set and the user has none)");
  std::string mode = InstalledMode();
  if (mode.empty())
    return Fail("there is no display mode libexec/xscreensaver/dralin beside this program's folder: run the "
                "dralin that the package or cmake --install put in a bin/ folder");
  std::string modeFolder = mode.substr(0, mode.rfind('/'));
  // In the daemon's own folder the bare name works, as for the system's modes.
  std::string command = (modeFolder == RealPath(systemModes) ? "dralin" : ShellWord(mode)) + " --root";

  std::string shown = home + "/.xscreensaver";
  std::string path = shown;
  struct stat info {};
  bool exists = lstat(path.c_str(), &info) == 0;
  if (!exists && errno != ENOENT) return Fail("cannot look at " + shown + ": " + std::strerror(errno));
  if (exists && S_ISLNK(info.st_mode)) {
    // A link (to a folder of dotfiles, say) stays a link: its target is edited.
    path = RealPath(shown);
    if (path.empty()) return Fail(shown + " is a symbolic link to nothing that exists");
    if (stat(path.c_str(), &info) != 0) return Fail("cannot look at " + path + ": " + std::strerror(errno));
  }
  if (exists && !S_ISREG(info.st_mode)) return Fail(shown + " is not a regular file");

  std::vector<std::string> lines;
  std::size_t number = 0;
  bool fromSystem = false, replaced = false;
  if (exists) {
    std::string text, why;
    if (!ReadFile(path, text, why)) return Fail("cannot read " + shown + ": " + why);
    lines = Lines(text);
    std::size_t first = 0, last = 0;
    if (FindPrograms(lines, first, last)) {
      std::vector<std::string> entries = Entries(Value(lines, first, last));
      std::string gone;
      for (std::size_t i = 0; i < entries.size() && number == 0; ++i) {
        bool off = false;
        std::string program;
        if (!RunsDralin(entries[i], off, program)) continue;
        if (ProgramThere(program)) {
          std::printf("dralin: DRALIN is already number %zu in the programs list of %s%s; nothing changed\n", i + 1,
                      shown.c_str(), off ? " (turned off: tick it in xscreensaver-settings)" : "");
          return 0;
        }
        // An entry left by a dralin since removed: the daemon would say it is
        // not installed. Ours takes its place, turned off if it was.
        if (ReplaceEntry(lines, first, last, entries[i], (off ? "-\t" : "") + EntryText(command))) {
          number = i + 1;
          gone = program;
        }
      }
      if (number == 0) {
        number = AppendEntry(lines, first, last, command);
      } else {
        std::printf("dralin: number %zu of the programs list of %s ran %s, which does not exist; it is replaced\n",
                    number, shown.c_str(), gone.c_str());
        replaced = true;
      }
    } else {
      // No list of the user's: the daemon shows the system's, so the system's it is, with DRALIN.
      std::vector<std::string> block = SystemPrograms(fromSystem);
      number = AppendEntry(block, 0, block.size() - 1, command);
      if (!lines.empty() && lines.back().back() != '\n') lines.back() += "\n";
      lines.push_back("\n");
      lines.insert(lines.end(), block.begin(), block.end());
    }
  } else {
    lines = {"# XScreenSaver Preferences File\n",
             "# Made by dralin --xscreensaver-add: XScreenSaver's list with DRALIN at its end.\n",
             "# Every other setting is the system's until xscreensaver-settings writes them.\n", "\n"};
    std::vector<std::string> block = SystemPrograms(fromSystem);
    number = AppendEntry(block, 0, block.size() - 1, command);
    lines.insert(lines.end(), block.begin(), block.end());
  }

  std::string why;
  if (!WriteFile(path, Joined(lines), exists ? &info : nullptr, why)) return Fail(why);
  if (!exists)
    std::printf("dralin: made %s from %s, with DRALIN as number %zu of its programs list\n", shown.c_str(),
                fromSystem ? systemDefaults : "an empty list (XScreenSaver's defaults are missing)", number);
  else if (!replaced)
    std::printf("dralin: added DRALIN as number %zu to the programs list of %s%s\n",
                number, shown.c_str(), fromSystem ? ", with the system's list before it" : "");
  std::printf("dralin: it runs \"%s\"; a running XScreenSaver reads the file again by itself: choose DRALIN in "
              "xscreensaver-settings, or try it with xscreensaver-command -select %zu\n",
              command.c_str(), number);
  return 0;
}
