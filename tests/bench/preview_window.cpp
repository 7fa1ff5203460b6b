// A window for `dralin /p` to draw into, as a preview pane or XScreenSaver's
// --root would give it: `preview_window WIDTH HEIGHT` maps a borderless window
// of that size at the top left of the screen, prints its id and keeps it until
// it is terminated.
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  int width = argc == 3 ? std::atoi(argv[1]) : 0, height = argc == 3 ? std::atoi(argv[2]) : 0;
  if (width <= 0 || height <= 0) {
    std::fprintf(stderr, "usage: preview_window WIDTH HEIGHT\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) {
    std::fprintf(stderr, "preview_window: cannot open the display\n");
    return 1;
  }
  if (width > DisplayWidth(d, DefaultScreen(d)) || height > DisplayHeight(d, DefaultScreen(d))) {
    std::fprintf(stderr, "preview_window: the screen is smaller than %d x %d\n", width, height);
    return 1;
  }
  Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, 0, 0);
  XMapWindow(d, window);
  XSync(d, False);
  std::printf("%lu\n", window);
  std::fflush(stdout);
  pause();
  return 0;
}
