// Windows as X windows, all with the one OpenGL visual; HWND is the X window id.
#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "../process/rasterizer_threads.h"
#include "connection.h"

namespace {

XVisualInfo* glVisual = nullptr;

// Our windows, by id, and whether each is a top-level one: made here, and not
// yet destroyed or gone.
std::map<Window, bool> ours;

// An existing window of any client, or false; a wrong id is a failed result.
bool WindowExists(Display* d, Window id, XWindowAttributes& attributes, std::string& xError) {
  if (id == 0) return false;
  XErrorTrap trap(d);
  Status ok = XGetWindowAttributes(d, id, &attributes);
  if (trap.Failed()) {
    xError = trap.TraceNote();
    return false;
  }
  return ok != 0;
}

// The window a child is made in (a preview's pane, named on the command line):
// when it cannot hold our window, one line says why.
bool UsableParent(Display* d, Window id, int screen, XWindowAttributes& attributes, std::string& xError) {
  const char* why = nullptr;
  char screens[96];
  if (id == 0) {
    why = "a preview needs the decimal id of an X window (text or nothing reads as 0)";
  } else if (!WindowExists(d, id, attributes, xError)) {
    why = "it is not a window";
  } else if (XScreenNumberOfScreen(attributes.screen) != screen) {
    std::snprintf(screens, sizeof screens, "it is on screen %d, the saver's OpenGL visual on screen %d",
                  XScreenNumberOfScreen(attributes.screen), screen);
    why = screens;
  } else if (attributes.c_class == InputOnly) {
    why = "it is an InputOnly window, which nothing can draw into";
  }
  if (why != nullptr) std::fprintf(stderr, "dralin: cannot draw into window %lu: %s\n", id, why);
  return why == nullptr;
}

}  // namespace

unsigned long LayerXCreateWindow(const WindowRequest& request, std::string& xError) {
  Display* d = LayerXDisplay();
  if (d == nullptr || LayerXGlVisual() == nullptr) return 0;
  bool child = request.kind == WindowKind::child;
  Window root = RootWindow(d, glVisual->screen);
  Window parentId = root;
  XWindowAttributes parentAttributes;
  if (child) {
    parentId = request.parent;
    if (!UsableParent(d, parentId, glVisual->screen, parentAttributes, xError)) return 0;
  }
  XSetWindowAttributes set = {};
  set.colormap = XCreateColormap(d, parentId == root ? root : parentAttributes.root, glVisual->visual, AllocNone);
  set.border_pixel = 0;
  set.background_pixel = 0;
  set.override_redirect = request.kind == WindowKind::popup ? True : False;
  set.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                   EnterWindowMask | FocusChangeMask | StructureNotifyMask | ExposureMask;
  XErrorTrap trap(d);
  // X has no windows without area; Windows does.
  Window id = XCreateWindow(d, parentId, request.x, request.y, static_cast<unsigned>(std::max(request.width, 1)),
                            static_cast<unsigned>(std::max(request.height, 1)), 0, glVisual->depth, InputOutput,
                            glVisual->visual,
                            CWColormap | CWBorderPixel | CWBackPixel | CWOverrideRedirect | CWEventMask, &set);
  if (trap.Failed() || id == 0) {
    xError = trap.TraceNote();
    if (child)
      std::fprintf(stderr, "dralin: cannot draw into window %lu: the X server refused a window in it\n", parentId);
    return 0;
  }
  if (request.title != nullptr) XStoreName(d, id, request.title);
  if (!child) LayerXTakeCloseRequests(id);
  ours[id] = !child;
  return id;
}

void* LayerXGlVisual() {
  Display* d = LayerXDisplay();
  if (glVisual == nullptr && d != nullptr) {
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 1, GLX_GREEN_SIZE, 1, GLX_BLUE_SIZE, 1, None};
    // The first GLX call on the display: Mesa creates its screen here.
    LayerChooseRasterizerThreads();
    dlerror();
    glVisual = glXChooseVisual(d, DefaultScreen(d), attributes);
    LayerForgetRasterizerThreads();
    // The library that answers for the server may not have loaded (too many
    // open files, no memory): its loader's words say so, not the visual.
    if (glVisual == nullptr) {
      if (const char* loader = dlerror())
        std::fprintf(stderr, "dralin: cannot load the OpenGL library: %s\n", loader);
      else
        std::fprintf(stderr, "dralin: the X server offers no double-buffered RGBA OpenGL visual\n");
    }
  }
  return glVisual;
}

void LayerXDestroyWindow(unsigned long id) {
  ours.erase(id);
  Display* d = LayerXDisplay();
  XDestroyWindow(d, id);
  XSync(d, False);
}

bool LayerXWindowExists(unsigned long id, std::string& xError) {
  XWindowAttributes attributes;
  return WindowExists(LayerXDisplay(), id, attributes, xError);
}

bool LayerXIsMapped(unsigned long id) {
  XWindowAttributes attributes;
  XGetWindowAttributes(LayerXDisplay(), id, &attributes);
  return attributes.map_state != IsUnmapped;
}

void LayerXMapWindow(unsigned long id, bool raise, bool focus) {
  Display* d = LayerXDisplay();
  if (raise)
    XMapRaised(d, id);
  else
    XMapWindow(d, id);
  XSync(d, False);
  if (focus) {
    XSetInputFocus(d, id, RevertToParent, CurrentTime);
    XSync(d, False);
  }
}

void LayerXUnmapWindow(unsigned long id) {
  Display* d = LayerXDisplay();
  XUnmapWindow(d, id);
  XSync(d, False);
}

bool LayerXWindowRect(unsigned long id, RECT& rect, std::string& xError) {
  Display* d = LayerXDisplay();
  XWindowAttributes attributes;
  if (!WindowExists(d, id, attributes, xError)) return false;
  int rootX = 0, rootY = 0;
  Window ignored;
  XTranslateCoordinates(d, id, attributes.root, 0, 0, &rootX, &rootY, &ignored);
  // The outer rectangle: the border belongs to the window.
  rect.left = rootX - attributes.border_width;
  rect.top = rootY - attributes.border_width;
  rect.right = rect.left + attributes.width + 2 * attributes.border_width;
  rect.bottom = rect.top + attributes.height + 2 * attributes.border_width;
  return true;
}

unsigned long LayerXForegroundWindow() {
  // The window manager names the active window on the root window.
  unsigned long window = 0;
  Display* d = LayerXDisplay();
  Atom actualType = None;
  int actualFormat = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* value = nullptr;
  if (XGetWindowProperty(d, DefaultRootWindow(d), LayerXAtoms().netActiveWindow, 0, 1, False, AnyPropertyType,
                         &actualType, &actualFormat, &count, &remaining, &value) == Success &&
      value != nullptr && actualFormat == 32 && count == 1)
    window = *reinterpret_cast<unsigned long*>(value) & 0xFFFFFFFFul;
  if (value != nullptr) XFree(value);
  return window;
}

bool LayerXIsOurs(Window id) { return ours.count(id) != 0; }

bool LayerXIsOurTopLevel(Window id) {
  auto found = ours.find(id);
  return found != ours.end() && found->second;
}

std::vector<Window> LayerXWindows(bool topLevelOnly) {
  std::vector<Window> all;
  for (const auto& [id, topLevel] : ours)
    if (topLevel || !topLevelOnly) all.push_back(id);
  return all;
}

void LayerXForgetWindow(Window id) { ours.erase(id); }
