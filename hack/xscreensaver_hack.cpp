// DRALIN as an XScreenSaver display mode. The daemon names the window to draw
// on in hexadecimal and passes XScreenSaver's own options; the saver's preview
// switch wants the id in decimal and knows nothing of those options. This
// program reads the daemon's conventions, checks the window, and then becomes
// the saver (`dralin /p DECIMAL-ID`) by exec, so that the daemon's SIGTERM
// reaches the saver itself, which ends the preview in order on it.
//
// Anything it cannot use ends it with one line on stderr and exit code 1: the
// saver would end at once on such a window, and the daemon would start it
// again and again.
#include <X11/Xlib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char usage[] =
    "Usage: dralin [--root] [--window-id ID] [--display DISPLAY] [--mute]\n"
    "\n"
    "DRALIN as an XScreenSaver display mode: runs the saver's preview (dralin /p)\n"
    "on the window XScreenSaver gives it.\n"
    "\n"
    "  --window-id ID      draw on that window (hexadecimal 0x... or decimal)\n"
    "  --root              draw on the window in $XSCREENSAVER_WINDOW, else on the\n"
    "                      root window of the display\n"
    "  --display DISPLAY   the X display (else $DISPLAY)\n"
    "  --mute              the music plays silently (SDL_AUDIODRIVER=dummy)\n"
    "  --install, --visual VISUAL, --fps\n"
    "                      XScreenSaver's common options; accepted, and ignored\n"
    "  --help              this text\n"
    "\n"
    "Without --window-id it draws on $XSCREENSAVER_WINDOW when that is set. Every\n"
    "option may be given with one dash as well.\n"
    "\n"
    "The saver is <this program's folder>/../../bin/dralin (libexec/xscreensaver/\n"
    "beside bin/ in an installed tree), else the first dralin on PATH that is not\n"
    "this program.\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "dralin: %s\n", message.c_str());
  return 1;
}

// An X resource id has 29 bits, and 0 is None: anything else names no window.
constexpr unsigned long kLargestId = 0x1fffffff;

// "0x..." in hexadecimal, else decimal; nothing else, not even a sign or a space.
bool ReadWindowId(const char* text, Window& id) {
  int base = 10;
  const char* p = text;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  }
  if (*p == '\0') return false;
  unsigned long value = 0;
  for (; *p != '\0'; ++p) {
    int digit;
    if (*p >= '0' && *p <= '9') {
      digit = *p - '0';
    } else if (base == 16 && *p >= 'a' && *p <= 'f') {
      digit = *p - 'a' + 10;
    } else if (base == 16 && *p >= 'A' && *p <= 'F') {
      digit = *p - 'A' + 10;
    } else {
      return false;
    }
    value = value * static_cast<unsigned long>(base) + static_cast<unsigned long>(digit);
    if (value > kLargestId) return false;
  }
  if (value == 0) return false;
  id = value;
  return true;
}

bool badWindow = false;
int NoteError(Display*, XErrorEvent*) {
  badWindow = true;
  return 0;
}

bool IsExecutableFile(const std::string& path, struct stat& info) {
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The saver beside us in an installed tree, else on PATH. Installed, our own
// folder (libexec/xscreensaver) is on the daemon's PATH too, and this program
// is also called dralin there: it must not take itself for the saver.
std::string FindSaver() {
  struct stat self = {}, info = {};
  char exe[4096];
  ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  bool knowSelf = false;
  if (length > 0) {
    exe[length] = '\0';
    std::string path(exe);
    knowSelf = stat(exe, &self) == 0;
    std::string beside = path.substr(0, path.rfind('/') + 1) + "../../bin/dralin";
    if (IsExecutableFile(beside, info)) return beside;
  }
  const char* searchPath = std::getenv("PATH");
  std::string list = searchPath != nullptr ? searchPath : "";
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string folder = list.substr(start, end - start);
    std::string candidate = (folder.empty() ? std::string(".") : folder) + "/dralin";
    if (IsExecutableFile(candidate, info) && !(knowSelf && info.st_dev == self.st_dev && info.st_ino == self.st_ino))
      return candidate;
    start = end + 1;
  }
  return "";
}

// "--name" and "-name" alike.
const char* OptionName(const char* argument) {
  if (argument[0] != '-') return nullptr;
  return argument[1] == '-' ? argument + 2 : argument + 1;
}

}  // namespace

int main(int argc, char** argv) {
  bool root = false;
  const char* windowText = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* name = OptionName(argv[i]);
    if (name == nullptr) return Fail(std::string("unexpected argument \"") + argv[i] + "\" (see --help)");
    std::string option(name);
    bool takesValue = option == "window-id" || option == "display" || option == "visual";
    if (takesValue && i + 1 >= argc) return Fail(std::string(argv[i]) + " needs a value (see --help)");
    if (option == "help" || option == "h") {
      std::fputs(usage, stdout);
      return 0;
    } else if (option == "root") {
      root = true;
    } else if (option == "window-id") {
      windowText = argv[++i];
    } else if (option == "display") {
      setenv("DISPLAY", argv[++i], 1);
    } else if (option == "visual") {
      ++i;  // the saver picks its own OpenGL visual for the window it makes inside ours
    } else if (option == "mute") {
      // The saver has no switch for it: its sound layer reads SDL's driver
      // choice, and the dummy driver takes the music and plays nothing. The
      // music still counts as found, so no warning blinks.
      setenv("SDL_AUDIODRIVER", "dummy", 1);
    } else if (option == "install" || option == "fps") {
      // Nothing to do: no colormap of ours to install, no frame rate shown.
    } else {
      return Fail(std::string("unknown option \"") + argv[i] + "\" (see --help)");
    }
  }

  const char* fromDaemon = std::getenv("XSCREENSAVER_WINDOW");
  if (windowText == nullptr && fromDaemon != nullptr && *fromDaemon != '\0') windowText = fromDaemon;
  if (windowText == nullptr && !root)
    return Fail("no window to draw on: give --window-id ID or --root, or let XScreenSaver run it");

  Window window = 0;
  if (windowText != nullptr && !ReadWindowId(windowText, window))
    return Fail(std::string("cannot read the window id \"") + windowText +
                "\": give an X window id in hexadecimal (0x...) or decimal");

  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return Fail(std::string("cannot open the X display \"") + XDisplayName(nullptr) + "\"");
  if (window == 0) window = DefaultRootWindow(d);
  XSetErrorHandler(NoteError);
  XWindowAttributes attributes;
  bool exists = XGetWindowAttributes(d, window, &attributes) != 0 && !badWindow;
  std::string displayString = DisplayString(d);
  XCloseDisplay(d);
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%lx", window);
  if (!exists) return Fail(std::string("there is no window ") + hex + " on the display " + displayString);

  std::string saver = FindSaver();
  if (saver.empty()) return Fail("cannot find the saver: no ../../bin/dralin beside this program, none on PATH");
  std::string decimal = std::to_string(window);
  char* saverArguments[] = {const_cast<char*>("dralin"), const_cast<char*>("/p"), decimal.data(), nullptr};
  execv(saver.c_str(), saverArguments);
  return Fail("cannot run the saver " + saver + ": " + std::strerror(errno));
}
