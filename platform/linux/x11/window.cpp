// Windows as X windows; HWND is the X window id.
#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "../layer.h"
#include "../test_controls.h"
#include "connection.h"

namespace {

XVisualInfo* glVisual = nullptr;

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

// Makes the window ours: its procedure hears WM_CREATE and may refuse it.
HWND Adopt(Window id, WNDPROC procedure, bool topLevel) {
  HWND handle = LayerHandle(id);
  LayerAddWindow(LayerWindow{handle, procedure, topLevel});
  if (SendMessageA(handle, WM_CREATE, 0, 0) == -1) {
    DestroyWindow(handle);
    return nullptr;
  }
  return handle;
}

// A top-level window that lives in the window table alone.
HWND CreateWithoutServer(DWORD style, WNDPROC procedure) {
  static Window nextId = 0x100000;
  if (procedure == nullptr || (style & WS_CHILD) != 0) return nullptr;
  return Adopt(nextId++, procedure, true);
}

HWND Create(DWORD style, WNDPROC procedure, const char* title, int x, int y, int width, int height, HWND parent,
            std::string& xError) {
  if (LayerTestNoServer()) return CreateWithoutServer(style, procedure);
  Display* d = LayerDisplay();
  if (d == nullptr || procedure == nullptr || LayerGlVisual() == nullptr) return nullptr;
  bool child = (style & WS_CHILD) != 0;
  Window root = RootWindow(d, glVisual->screen);
  Window parentId = root;
  XWindowAttributes parentAttributes;
  if (child) {
    parentId = LayerWindowId(parent);
    if (!UsableParent(d, parentId, glVisual->screen, parentAttributes, xError)) return nullptr;
  }
  XSetWindowAttributes set = {};
  set.colormap = XCreateColormap(d, parentId == root ? root : parentAttributes.root, glVisual->visual, AllocNone);
  set.border_pixel = 0;
  set.background_pixel = 0;
  set.override_redirect = (style & WS_POPUP) != 0 ? True : False;
  set.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                   EnterWindowMask | FocusChangeMask | StructureNotifyMask | ExposureMask;
  XErrorTrap trap(d);
  // X has no windows without area; Windows does.
  Window id =
      XCreateWindow(d, parentId, x, y, static_cast<unsigned>(std::max(width, 1)),
                    static_cast<unsigned>(std::max(height, 1)), 0, glVisual->depth, InputOutput, glVisual->visual,
                    CWColormap | CWBorderPixel | CWBackPixel | CWOverrideRedirect | CWEventMask, &set);
  if (trap.Failed() || id == 0) {
    xError = trap.TraceNote();
    if (child) std::fprintf(stderr, "dralin: cannot draw into window %lu: the X server refused a window in it\n", parentId);
    return nullptr;
  }
  if (title != nullptr) XStoreName(d, id, title);
  if (!child) LayerTakeCloseRequests(id);
  HWND handle = Adopt(id, procedure, !child);
  if (handle != nullptr && (style & WS_VISIBLE) != 0) {
    XMapWindow(d, id);
    XSync(d, False);
  }
  return handle;
}

}  // namespace

void* LayerGlVisual() {
  Display* d = LayerDisplay();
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

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                            int height, HWND parent, HMENU, HINSTANCE instance, LPVOID) {
  std::string xError;
  HWND window = Create(style, LayerClassProcedure(className), windowName, x, y, width, height, parent, xError);
  LayerTrace("CreateWindowExA(%#x, %s, %s, %#x, %d, %d, %d, %d, %lu, ..., %#lx) = %lu%s", exStyle,
             TraceText(className).c_str(), TraceText(windowName).c_str(), style, x, y, width, height,
             LayerWindowId(parent), HandleNumber(instance), LayerWindowId(window), xError.c_str());
  return window;
}

BOOL WINAPI DestroyWindow(HWND window) {
  BOOL ok = FALSE;
  if (LayerFindWindow(window) != nullptr) {
    // The procedure hears WM_DESTROY while the window still exists.
    SendMessageA(window, WM_DESTROY, 0, 0);
    LayerForgetWindow(window);
    if (Display* d = LayerDisplay()) {
      XDestroyWindow(d, LayerWindowId(window));
      XSync(d, False);
    }
    ok = TRUE;
  }
  LayerTrace("DestroyWindow(%lu) = %d", LayerWindowId(window), ok);
  return ok;
}

BOOL WINAPI ShowWindow(HWND window, int showCommand) {
  BOOL wasVisible = FALSE;
  LayerWindow* ours = LayerFindWindow(window);
  Display* d = LayerDisplay();
  if (ours != nullptr && d != nullptr) {
    XWindowAttributes attributes;
    XGetWindowAttributes(d, LayerWindowId(window), &attributes);
    wasVisible = attributes.map_state != IsUnmapped ? TRUE : FALSE;
    if (showCommand == SW_HIDE) {
      XUnmapWindow(d, LayerWindowId(window));
    } else {
      XMapRaised(d, LayerWindowId(window));
      XSync(d, False);
      // A full-screen popup takes the keyboard, as the foreground window would.
      if (ours->topLevel) XSetInputFocus(d, LayerWindowId(window), RevertToParent, CurrentTime);
    }
    XSync(d, False);
  }
  LayerTrace("ShowWindow(%lu, %d) = %d", LayerWindowId(window), showCommand, wasVisible);
  return wasVisible;
}

BOOL WINAPI GetWindowRect(HWND window, RECT* rect) {
  BOOL ok = FALSE;
  Display* d = LayerDisplay();
  XWindowAttributes attributes;
  std::string xError;
  if (d != nullptr && rect != nullptr && WindowExists(d, LayerWindowId(window), attributes, xError)) {
    int rootX = 0, rootY = 0;
    Window ignored;
    XTranslateCoordinates(d, LayerWindowId(window), attributes.root, 0, 0, &rootX, &rootY, &ignored);
    // The outer rectangle: the border belongs to the window.
    rect->left = rootX - attributes.border_width;
    rect->top = rootY - attributes.border_width;
    rect->right = rect->left + attributes.width + 2 * attributes.border_width;
    rect->bottom = rect->top + attributes.height + 2 * attributes.border_width;
    ok = TRUE;
  }
  LayerTrace("GetWindowRect(%lu) = %d [%ld, %ld, %ld, %ld]%s", LayerWindowId(window), ok,
             ok ? static_cast<long>(rect->left) : 0L, ok ? static_cast<long>(rect->top) : 0L,
             ok ? static_cast<long>(rect->right) : 0L, ok ? static_cast<long>(rect->bottom) : 0L, xError.c_str());
  return ok;
}

HDC WINAPI GetDC(HWND window) {
  // Every window keeps its own device context: the window itself.
  HDC dc = LayerFindWindow(window) != nullptr ? reinterpret_cast<HDC>(window) : nullptr;
  LayerTrace("GetDC(%lu) = %lu", LayerWindowId(window), LayerWindowId(reinterpret_cast<HWND>(dc)));
  return dc;
}

int WINAPI ReleaseDC(HWND window, HDC deviceContext) {
  int released = reinterpret_cast<HWND>(deviceContext) == window && LayerFindWindow(window) != nullptr ? 1 : 0;
  LayerTrace("ReleaseDC(%lu, %lu) = %d", LayerWindowId(window), LayerWindowId(reinterpret_cast<HWND>(deviceContext)),
             released);
  return released;
}

HWND WINAPI GetForegroundWindow() {
  // The window manager names the active window on the root window.
  unsigned long window = 0;
  Display* d = LayerDisplay();
  if (d != nullptr) {
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* value = nullptr;
    if (XGetWindowProperty(d, DefaultRootWindow(d), LayerXAtoms().netActiveWindow, 0, 1, False, AnyPropertyType,
                           &actualType, &actualFormat, &count, &remaining, &value) == Success &&
        value != nullptr && actualFormat == 32 && count == 1)
      window = *reinterpret_cast<unsigned long*>(value) & 0xFFFFFFFFul;
    if (value != nullptr) XFree(value);
  }
  LayerTrace("GetForegroundWindow() = %lu", window);
  return LayerHandle(window);
}
