// Dialogs' windows on X: made, placed and marked for window managers, shown
// with the keyboard focus and closed giving it back, their picture put with
// XPutImage, and their X events reported.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "connection.h"

namespace {

// The dialog's background, the 3D face colour.
const unsigned long faceColour = 0xD4D0C8;

// Where the X focus was when a dialog took it, for giving it back.
struct FocusTaken {
  bool taken = false;
  Window before = 0;
};
std::map<Window, FocusTaken> focusOf;
// Each dialog's one graphics context, made with its window and freed with it:
// one made at each picture would take a new X resource id at every key, and
// the ids of the windows made afterwards would count what was typed.
std::map<Window, GC> contextOf;
// The dialogs' windows, in the order they were made: the last is the innermost.
std::vector<Window> dialogWindows;

bool IsOurTopLevel(Window id) { return id != 0 && LayerXIsOurTopLevel(id); }

// The X focus moves to the dialog. A window of ours that loses it hears so at
// once, while the caller of DialogBoxParamA still waits for it, and not again
// from X.
void TakeFocus(Display* d, Window window) {
  Window before = 0;
  int revert = 0;
  XGetInputFocus(d, &before, &revert);
  XErrorTrap trap(d);
  unsigned long serial = NextRequest(d);
  XSetInputFocus(d, window, RevertToParent, CurrentTime);
  // Not viewable yet (a window manager maps it): tried again at MapNotify.
  if (trap.Failed()) return;
  focusOf[window] = FocusTaken{true, before};
  if (IsOurTopLevel(before)) LayerXReportActivation(before, false, serial);
}

// The focus goes back to the owner, else to the window of ours that had it;
// returns the window of ours to tell, with the serial of the focus request.
Window GiveBackFocus(Display* d, Window window, Window owner, unsigned long& serial) {
  FocusTaken focus = focusOf[window];
  if (!focus.taken) return 0;
  Window target = owner != 0 ? owner : IsOurTopLevel(focus.before) ? focus.before : 0;
  if (target == 0) return 0;
  XErrorTrap trap(d);
  serial = NextRequest(d);
  XSetInputFocus(d, target, RevertToParent, CurrentTime);
  if (trap.Failed()) return 0;
  return IsOurTopLevel(target) ? target : 0;
}

struct Area {
  int x = 0, y = 0, width = 0, height = 0;
};

// The monitor that holds that point, else the primary one, else the first;
// the whole screen when XRandR names none.
Area MonitorAt(Display* d, int x, int y, bool anywhere) {
  int screen = DefaultScreen(d);
  Area area{0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen)};
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(d, RootWindow(d, screen), True, &count);
  int holding = -1, primary = -1;
  for (int i = 0; i < count; ++i) {
    const XRRMonitorInfo& m = monitors[i];
    if (!anywhere && holding < 0 && x >= m.x && x < m.x + m.width && y >= m.y && y < m.y + m.height) holding = i;
    if (primary < 0 && m.primary) primary = i;
  }
  int chosen = holding >= 0 ? holding : primary >= 0 ? primary : count > 0 ? 0 : -1;
  if (chosen >= 0) area = Area{monitors[chosen].x, monitors[chosen].y, monitors[chosen].width, monitors[chosen].height};
  if (monitors != nullptr) XRRFreeMonitors(monitors);
  return area;
}

// The owner's rectangle on the screen, and whether a window manager leaves
// it alone; false without an owner, or one that is no window.
bool OwnerArea(Display* d, Window owner, Area& owners, bool& unmanaged) {
  unmanaged = false;
  if (owner == 0) return false;
  XErrorTrap trap(d);
  XWindowAttributes a;
  Window child;
  if (XGetWindowAttributes(d, owner, &a) == 0 ||
      !XTranslateCoordinates(d, owner, RootWindow(d, DefaultScreen(d)), 0, 0, &owners.x, &owners.y, &child) ||
      trap.Failed())
    return false;
  owners.width = a.width;
  owners.height = a.height;
  unmanaged = a.override_redirect != 0;
  return true;
}

// The monitor a centred dialog of that owner opens on.
Area OwnersMonitor(Display* d, bool owned, const Area& owners) {
  return MonitorAt(d, owners.x + owners.width / 2, owners.y + owners.height / 2, !owned);
}

// As Windows places a dialog: centred on the monitor of its owner (the
// primary one without), or at an offset from the owner's top-left corner (the
// screen's without one); then kept on the screen. An owner that no window
// manager handles (the full-screen saver) makes its dialog so too: a managed
// frame would open below the owner and its cover.
void Place(Display* d, Window owner, const DialogPlacement& placement, int width, int height, int& x, int& y,
           bool& unmanaged) {
  int screen = DefaultScreen(d);
  Area owners;
  bool owned = OwnerArea(d, owner, owners, unmanaged);
  if (placement.centred) {
    Area monitor = OwnersMonitor(d, owned, owners);
    x = monitor.x + (monitor.width - width) / 2;
    y = monitor.y + (monitor.height - height) / 2;
  } else {
    x = owners.x + placement.x;
    y = owners.y + placement.y;
  }
  x = std::max(0, std::min(x, DisplayWidth(d, screen) - width));
  y = std::max(0, std::min(y, DisplayHeight(d, screen) - height));
}

// What window managers go by: the type keeps a dialog above its owner and out
// of task bars, the class groups it with the program's other windows.
void MarkAsDialog(Display* d, Window window) {
  char name[] = "dralin", className[] = "Dralin";
  XClassHint hint = {name, className};
  XSetClassHint(d, window, &hint);
  Atom type = LayerXAtoms().netWmWindowTypeDialog;
  XChangeProperty(d, window, LayerXAtoms().netWmWindowType, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&type), 1);
}

bool IsDialogWindow(Window id, bool& innermost) {
  auto found = std::find(dialogWindows.begin(), dialogWindows.end(), id);
  innermost = found != dialogWindows.end() && found + 1 == dialogWindows.end();
  return found != dialogWindows.end();
}

}  // namespace

unsigned long LayerXCreateDialogWindow(unsigned long owner, const DialogPlacement& placement, int width, int height,
                                       const std::string& caption) {
  Display* d = LayerXDisplay();
  int x = 0, y = 0;
  bool unmanaged = false;
  Place(d, owner, placement, width, height, x, y, unmanaged);
  Window root = RootWindow(d, DefaultScreen(d));
  Window window =
      XCreateSimpleWindow(d, root, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0, faceColour);
  if (unmanaged) {
    XSetWindowAttributes set = {};
    set.override_redirect = True;
    XChangeWindowAttributes(d, window, CWOverrideRedirect, &set);
  }
  XSelectInput(d, window, ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);
  XStoreName(d, window, caption.c_str());
  MarkAsDialog(d, window);
  LayerXTakeCloseRequests(window);
  XErrorTrap trap(d);
  if (owner != 0) XSetTransientForHint(d, window, owner);
  XSizeHints hints = {};
  hints.flags = PPosition | PMinSize | PMaxSize;
  hints.x = x;
  hints.y = y;
  hints.min_width = hints.max_width = width;
  hints.min_height = hints.max_height = height;
  XSetWMNormalHints(d, window, &hints);
  if (trap.Failed()) XDeleteProperty(d, window, XA_WM_TRANSIENT_FOR);  // no such owner
  focusOf[window] = FocusTaken{};
  contextOf[window] = XCreateGC(d, window, 0, nullptr);
  dialogWindows.push_back(window);
  return window;
}

void LayerXShowDialogWindow(unsigned long id) {
  Display* d = LayerXDisplay();
  // The focus request follows the map at once, so no one sees the one without the other.
  XMapRaised(d, id);
  TakeFocus(d, id);
}

void LayerXCloseDialogWindow(unsigned long id, unsigned long owner, bool destroyed) {
  Display* d = LayerXDisplay();
  unsigned long serial = 0;
  Window activated = destroyed ? 0 : GiveBackFocus(d, id, owner, serial);
  focusOf.erase(id);
  dialogWindows.erase(std::remove(dialogWindows.begin(), dialogWindows.end(), id), dialogWindows.end());
  // A context outlives its window: one destroyed by another client still has its own to free.
  auto context = contextOf.find(id);
  if (context != contextOf.end()) {
    XFreeGC(d, context->second);
    contextOf.erase(context);
  }
  if (!destroyed) XDestroyWindow(d, id);
  XSync(d, False);
  if (activated != 0) LayerXReportActivation(activated, true, serial);
}

void LayerXShowDialogImage(unsigned long id, const std::uint32_t* pixels, int width, int height, int stride) {
  auto context = contextOf.find(id);
  if (context == contextOf.end()) return;
  Display* d = LayerXDisplay();
  int screen = DefaultScreen(d);
  Visual* visual = DefaultVisual(d, screen);
  int depth = DefaultDepth(d, screen);
  XImage* image = XCreateImage(d, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                               static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
  if (image == nullptr) return;
  bool direct = image->bits_per_pixel == 32 && visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 &&
                visual->blue_mask == 0xFF;
  if (direct) {
    // The canvas's words are the visual's pixels, in this machine's byte order.
    image->data = reinterpret_cast<char*>(const_cast<std::uint32_t*>(pixels));
    image->bytes_per_line = stride;
    image->byte_order = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? LSBFirst : MSBFirst;
  } else {
    image->data = static_cast<char*>(std::calloc(static_cast<std::size_t>(image->bytes_per_line), height));
    if (image->data == nullptr) {
      XDestroyImage(image);
      return;
    }
    // Each colour scaled into the visual's masks.
    auto scaled = [](unsigned long value, unsigned long mask) {
      if (mask == 0) return 0ul;
      int shift = 0;
      while (((mask >> shift) & 1) == 0) ++shift;
      unsigned long top = mask >> shift;
      return ((value * top + 127) / 255) << shift;
    };
    for (int y = 0; y < height; ++y) {
      const std::uint32_t* row =
          reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const char*>(pixels) + y * stride);
      for (int x = 0; x < width; ++x) {
        std::uint32_t c = row[x];
        XPutPixel(image, x, y,
                  scaled((c >> 16) & 0xFF, visual->red_mask) | scaled((c >> 8) & 0xFF, visual->green_mask) |
                      scaled(c & 0xFF, visual->blue_mask));
      }
    }
  }
  XPutImage(d, id, context->second, image, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (direct) image->data = nullptr;  // the canvas's
  XDestroyImage(image);
  XFlush(d);
}

void LayerXDialogScreenSize(unsigned long owner, int& width, int& height) {
  Display* d = LayerXDisplay();
  Area owners;
  bool unmanaged = false;
  bool owned = OwnerArea(d, owner, owners, unmanaged);
  Area monitor = OwnersMonitor(d, owned, owners);
  width = monitor.width;
  height = monitor.height;
}

double LayerXFontDotsPerInch() {
  // As Xft takes it: the Xft.dpi resource, else the screen's size.
  Display* d = LayerXDisplay();
  if (const char* resource = XGetDefault(d, "Xft", "dpi")) {
    double dpi = std::strtod(resource, nullptr);
    if (dpi > 0) return dpi;
  }
  int screen = DefaultScreen(d);
  if (DisplayHeightMM(d, screen) <= 0) return 75;
  return DisplayHeight(d, screen) * 25.4 / DisplayHeightMM(d, screen);
}

const std::vector<Window>& LayerXDialogWindows() { return dialogWindows; }

// One X event while a dialog runs, reported: a dialog mapped takes the focus.
bool LayerXNextDialogEvent(DialogEvent& out) {
  if (LayerTakeDialogEvent(out)) return true;
  Display* d = LayerXDisplay();
  if (XPending(d) == 0) return false;
  XEvent event;
  XNextEvent(d, &event);
  out = DialogEvent{};
  if (event.type == MappingNotify) {
    XRefreshKeyboardMapping(&event.xmapping);
    return true;
  }
  if (LayerXCoverEvent(event)) return true;
  bool innermost = false;
  if (event.type == MapNotify && IsDialogWindow(event.xmap.window, innermost) && innermost &&
      !focusOf[event.xmap.window].taken)
    TakeFocus(d, event.xmap.window);
  LayerXReportEvent(event, true);
  explicit_bzero(&event, sizeof event);
  if (!LayerTakeDialogEvent(out)) out = DialogEvent{};
  return true;
}

void LayerXWaitForDialogEvents(int timeoutMs) {
  pollfd waits[2] = {{ConnectionNumber(LayerXDisplay()), POLLIN, 0}, {LayerEndRequestFd(), POLLIN, 0}};
  poll(waits, waits[1].fd >= 0 ? 2 : 1, timeoutMs);
}
