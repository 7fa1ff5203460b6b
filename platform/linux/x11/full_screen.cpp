// What a full-screen run holds on the display besides the grabs: the claim that
// one runs (a selection, which the server frees with our connection), and a
// black cover of the whole screen, every monitor of it, below our windows and
// above everyone else's.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "connection.h"

namespace {

Window claimWindow = 0;
Window cover = 0;

bool Ours(Window id) {
  if (id == cover || id == claimWindow || LayerXIsOurs(id)) return true;
  for (Window dialog : LayerXDialogWindows())
    if (dialog == id) return true;
  return false;
}

// Our dialogs on top, then our top-level windows, then the cover.
void Restack(Display* d) {
  std::vector<Window> order;
  const std::vector<Window>& dialogs = LayerXDialogWindows();
  order.insert(order.end(), dialogs.rbegin(), dialogs.rend());
  for (Window window : LayerXWindows(true)) order.push_back(window);
  order.push_back(cover);
  XRaiseWindow(d, order[0]);
  XRestackWindows(d, order.data(), static_cast<int>(order.size()));
  XFlush(d);
}

}  // namespace

void LayerXClaimFullScreen() {
  Display* d = LayerXDisplay();
  if (d == nullptr || claimWindow != 0) return;
  Atom claim = LayerXAtoms().fullScreenClaim;
  // Looking and taking in one step, so two savers starting together cannot both win.
  XGrabServer(d);
  Window owner = XGetSelectionOwner(d, claim);
  if (owner == None) {
    claimWindow = XCreateWindow(d, DefaultRootWindow(d), -1, -1, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                                0, nullptr);
    XSetSelectionOwner(d, claim, claimWindow, CurrentTime);
  }
  XUngrabServer(d);
  XSync(d, False);
  if (owner != None) {
    std::fprintf(stderr, "dralin: a full-screen saver already runs on this display\n");
    std::exit(0);
  }
}

void LayerXShowCover(Window fullScreenWindow) {
  Display* d = LayerXDisplay();
  if (d == nullptr || cover != 0 || fullScreenWindow == 0) return;
  int screen = DefaultScreen(d);
  Window root = RootWindow(d, screen);
  XSetWindowAttributes set = {};
  set.override_redirect = True;
  set.background_pixel = BlackPixel(d, screen);
  set.cursor = LayerXBlankCursor(d);
  cover = XCreateWindow(d, root, 0, 0, static_cast<unsigned>(DisplayWidth(d, screen)),
                        static_cast<unsigned>(DisplayHeight(d, screen)), 0, CopyFromParent, InputOutput,
                        CopyFromParent, CWOverrideRedirect | CWBackPixel | CWCursor, &set);
  // Other programs' windows appearing or moving up, and the screen's size.
  XSelectInput(d, root, SubstructureNotifyMask | StructureNotifyMask);
  XMapWindow(d, cover);
  // Sway 1.7 stacks Xwayland's override-redirect windows in the order they
  // were mapped and ignores restacking: ours are mapped again, above the cover.
  // It maps a window at its first buffer, and Xwayland sends the buffers of
  // one pass in no set order: the round trip lets the cover's go first.
  XSync(d, False);
  std::vector<Window> windows = LayerXWindows(true);
  for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, *window, &attributes) || attributes.map_state == IsUnmapped) continue;
    XUnmapWindow(d, *window);
    XMapWindow(d, *window);
  }
  Restack(d);
}

void LayerXHideCover() {
  Display* d = LayerXDisplay();
  if (d == nullptr || cover == 0) return;
  XSelectInput(d, DefaultRootWindow(d), NoEventMask);
  XDestroyWindow(d, cover);
  cover = 0;
  XFlush(d);
}

bool LayerXCoverEvent(const XEvent& event) {
  Display* d = LayerXDisplay();
  if (d == nullptr || cover == 0) return false;
  Window root = DefaultRootWindow(d);
  if (event.xany.window != root) return false;
  if (event.type == ConfigureNotify && event.xconfigure.window == root) {
    XResizeWindow(d, cover, static_cast<unsigned>(event.xconfigure.width),
                  static_cast<unsigned>(event.xconfigure.height));
    Restack(d);
  } else if ((event.type == MapNotify && !Ours(event.xmap.window)) ||
             (event.type == ConfigureNotify && !Ours(event.xconfigure.window))) {
    Restack(d);
  }
  return true;
}
