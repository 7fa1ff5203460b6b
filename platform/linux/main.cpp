// The process entry of the Linux build: hands over to the saver's WinMain as
// Windows would.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "layer.h"

namespace {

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

}  // namespace

int main(int argc, char** argv) {
  OpenClosedStandardDescriptors();
  LayerStartProcess(argc, argv);
  LayerInstallSignalHandlers();
  return WinMain(LayerModuleInstance(), nullptr, LayerArguments(), SW_SHOWNORMAL);
}
