// close_request WINDOW: sends that window, on $DISPLAY, the close request a
// window manager sends when its close box is clicked (xdotool has none).
#include <cstdio>
#include <cstdlib>

#include "x_input.h"

int main(int argc, char** argv) {
  char* end = nullptr;
  unsigned long window = argc == 2 ? std::strtoul(argv[1], &end, 0) : 0;
  if (window == 0 || *end != '\0') {
    std::fprintf(stderr, "usage: close_request WINDOW\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "close_request: no X display\n");
    return 1;
  }
  SendCloseRequest(display, window);
  XCloseDisplay(display);
  return 0;
}
