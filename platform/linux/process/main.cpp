// The process entry of the Linux build: hands over to the saver's WinMain as
// Windows would.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "../layer.h"
#include "../window_system.h"
#include "licence_file.h"
#include "../watch/watch.h"
#include "../../../hack/xscreensaver_add.h"

namespace {

const char usage[] =
    "Usage: dralin [SWITCH]\n"
    "DRALIN, an OpenGL screen saver: a fountain of glowing particles over a picture.\n"
    "\n"
    "  /s            full screen, until a key, a click or a move of the mouse\n"
    "  /p WINDOW     preview inside the X window with that id (in decimal)\n"
    "  /l WINDOW     the same\n"
    "  /c[:WINDOW]   the credits dialog, owned by that window or the active one\n"
    "  /a WINDOW     set, change or remove the screen-saver password\n"
    "  (nothing)     the credits dialog\n"
    "  --watch       start the saver after the wait without input, for this session\n"
    "  --watch-timeout SECONDS\n"
    "                set that wait (ScreenSaveTimeOut in the settings file)\n"
    "  --xscreensaver-add\n"
    "                add DRALIN to your XScreenSaver list (~/.xscreensaver)\n"
    "  --help        this text;  --version  the version and the licence\n"
    "\n"
    "A switch may start with / or - or nothing, in either case.\n"
    "Settings: $DRALIN_REGISTRY, else ~/.config/dralin/user.reg (a .reg file).\n"
    "Music: ~/.local/share/dralin/drive_c/scrdata/audio.mp3.\n"
    "See dralin(6).\n";

// --help, --version, --xscreensaver-add and --watch alone (and
// --watch-timeout with its number) are answered here: the
// saver's own command line takes them as "do nothing", and on Linux a user
// expects the first two. Any other first word that starts with "--" is no
// Windows switch either (there "--s" does nothing): a mistyped option of ours,
// said as such. A single letter keeps Windows' rule. The exit code, or -1 for
// the saver to run.
int AnsweredHere(int argc, char** argv) {
  if (argc < 2 || std::strncmp(argv[1], "--", 2) != 0 || argv[1][2] == '\0') return -1;
  if (std::strcmp(argv[1], "--watch-timeout") == 0) {
    if (argc != 3) {
      std::fprintf(stderr, "dralin: --watch-timeout takes one number of seconds; see dralin --help\n");
      return 2;
    }
    return LayerWatchSetTimeout(argv[2]);
  }
  bool ours = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "--version") == 0 ||
              std::strcmp(argv[1], "--xscreensaver-add") == 0 || std::strcmp(argv[1], "--watch") == 0;
  if (!ours || argc > 2) {
    if (ours)
      std::fprintf(stderr, "dralin: %s takes nothing after it; see dralin --help\n", argv[1]);
    else
      std::fprintf(stderr, "dralin: unknown option %s; see dralin --help\n", argv[1]);
    return 0;
  }
  if (std::strcmp(argv[1], "--help") == 0) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf(
        "dralin %s\n"
        "Copyright 2026 the Dralin Project <dralin@example.org>\n"
        "Released under the MIT licence, the artwork and music too.\n",
        DRALIN_VERSION);
    std::string licence = LayerLicenceFile();
    if (!licence.empty())
      std::printf("The licence: %s\n", licence.c_str());
    else
      std::printf("The licence is not installed beside this program; it is the LICENSE file of DRALIN's source.\n");
    return 0;
  }
  if (std::strcmp(argv[1], "--watch") == 0) return LayerWatch();
  return LayerAddToXScreenSaver();
}

// A standard descriptor closed at start would be the next one opened: the X
// connection or a file would then receive what is written to stderr.
void OpenClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

// The saver's switch asks for a preview inside another program's window: p
// or l, after blanks and a / or -, as the saver reads its command line.
bool PreviewAsked(const char* line) {
  while (*line == ' ' || *line == '\t') ++line;
  if (*line == '/' || *line == '-') ++line;
  char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(*line)));
  return (letter == 'p' || letter == 'l') && !std::isalpha(static_cast<unsigned char>(line[1]));
}

}  // namespace

int main(int argc, char** argv) {
  OpenClosedStandardDescriptors();
  int answered = AnsweredHere(argc, argv);
  if (answered >= 0) return answered;
  LayerKeepFreedHeap();
  LayerStartProcess(argc, argv);
  if (PreviewAsked(LayerArguments())) LayerWindowSystemForPreview();
  LayerInstallSignalHandlers();
  return WinMain(LayerModuleInstance(), nullptr, LayerArguments(), SW_SHOWNORMAL);
}
