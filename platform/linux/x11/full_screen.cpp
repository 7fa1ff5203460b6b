// What a full-screen run holds on the display besides the grabs: the claim that
// one runs (a selection, which the server frees with our connection), and a
// black cover of the whole screen, every monitor of it, below our windows and
// above everyone else's.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "connection.h"

namespace {

Window claimWindow = 0;
Window cover = 0;
// Whether the compositor's window manager lists the cover among the windows it shows.
bool coverListed = false;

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

// Sway 1.7 stacks Xwayland's override-redirect windows in the order it shows
// them, each at its first buffer after its window manager has paired it with
// its X window, and ignores restacking. Our windows that are mapped are mapped
// again, bottom first, so that it shows them again above everything it shows
// now. An unmapped window loses the focus and the grabs: they come back, and
// the focus events of all this are no news.
void MapOursAgain(Display* d) {
  std::vector<Window> windows = LayerXWindows(true);
  std::reverse(windows.begin(), windows.end());
  const std::vector<Window>& dialogs = LayerXDialogWindows();
  windows.insert(windows.end(), dialogs.begin(), dialogs.end());
  Window focus = None;
  int revert = RevertToParent;
  XGetInputFocus(d, &focus, &revert);
  bool mapped = false;
  for (Window window : windows) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, window, &attributes) || attributes.map_state == IsUnmapped) continue;
    XUnmapWindow(d, window);
    XMapWindow(d, window);
    mapped = true;
  }
  if (mapped) {
    if (focus != None && focus != PointerRoot && focus != cover && Ours(focus)) {
      XErrorTrap trap(d);
      XSetInputFocus(d, focus, revert, CurrentTime);
      trap.Failed();
    }
    LayerXTakeGrabsAgain();
  }
  Restack(d);
  LayerXPassOverFocusEvents(NextRequest(d) - 1);
}

// Sway's window manager for Xwayland sets _NET_CLIENT_LIST as sway shows a
// window (the server may hear it a little later): a list we read was true at
// some moment since. Xwayland sends the buffers of the cover and of ours
// in no set order, and a buffer that comes before the pairing waits for the
// next one, so the cover may be shown after ours, over them, even when it was
// mapped first. Listed alone, it is below whatever of ours comes next; listed
// with one of ours, which came first is not known, and ours are mapped again.
void CoverListedEvent(Display* d) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* value = nullptr;
  bool coverIn = false, oursIn = false;
  if (XGetWindowProperty(d, DefaultRootWindow(d), LayerXAtoms().netClientList, 0, 4096, False, XA_WINDOW, &type,
                         &format, &count, &remaining, &value) == Success &&
      value != nullptr && format == 32) {
    const unsigned long* listed = reinterpret_cast<const unsigned long*>(value);
    for (unsigned long i = 0; i < count; ++i) {
      if (listed[i] == cover)
        coverIn = true;
      else if (Ours(listed[i]))
        oursIn = true;
    }
  }
  if (value != nullptr) XFree(value);
  bool newlyShown = coverIn && !coverListed;
  coverListed = coverIn;
  if (newlyShown && oursIn) MapOursAgain(d);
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
  // Other programs' windows appearing or moving up, the screen's size, and
  // the windows a compositor's window manager lists as shown.
  XSelectInput(d, root, SubstructureNotifyMask | StructureNotifyMask | PropertyChangeMask);
  coverListed = false;
  XMapWindow(d, cover);
  // The round trip lets the cover's first buffer go before ours most of the
  // time; CoverListedEvent deals with the rest.
  XSync(d, False);
  MapOursAgain(d);
}

void LayerXHideCover() {
  Display* d = LayerXDisplay();
  if (d == nullptr || cover == 0) return;
  XSelectInput(d, DefaultRootWindow(d), NoEventMask);
  XDestroyWindow(d, cover);
  cover = 0;
  coverListed = false;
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
  } else if (event.type == PropertyNotify && event.xproperty.atom == LayerXAtoms().netClientList) {
    CoverListedEvent(d);
  }
  return true;
}
