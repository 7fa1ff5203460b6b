// Window classes and windows as X windows; HWND is the X window id.
#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "layer.h"
#include "ascii.h"

namespace {

// The name is kept lowered by AsciiLowered, which is what lets FindClass ignore case.
struct WindowClass {
  std::string name;
  WNDPROC procedure;
};
// Only RegisterClassA adds here and nothing removes. A push_back may move the elements, so a
// pointer from FindClass must not be kept across a registration.
std::vector<WindowClass> classes;
// Keyed by X window id and holding only windows that Create made. Map entries stay in place when
// others come or go, so a LayerWindow pointer holds until its own entry is erased.
std::map<unsigned long, LayerWindow> windows;
// Filled by LayerGlVisual on its first success; Create reads it directly only after calling that
// function.
XVisualInfo* glVisual = nullptr;

// The lookup lowers the asked name too, so "Saver" and "SAVER" find the same class. An atom in
// place of a name finds nothing.
const WindowClass* FindClass(LPCSTR name) {
  if (name == nullptr || IS_INTRESOURCE(name)) return nullptr;
  for (const WindowClass& c : classes)
    if (c.name == AsciiLowered(name)) return &c;
  return nullptr;
}

// An existing window of any client, or false; a wrong id is a failed result.
bool WindowExists(Display* d, Window id, XWindowAttributes& attributes) {
  if (id == 0) return false;
  // X errors arrive apart from the calls that cause them, so the error count is taken before the
  // request and compared after XSync has waited for the server's answers.
  unsigned long before = LayerXErrors();
  Status ok = XGetWindowAttributes(d, id, &attributes);
  XSync(d, False);
  return ok != 0 && LayerXErrors() == before;
}

// Returns null when the display, class, visual or a child's parent is missing, when the server
// refuses the window, or when the procedure answers WM_CREATE with -1.
HWND Create(DWORD style, const WindowClass* windowClass, const char* title, int x, int y, int width, int height,
            HWND parent) {
  Display* d = LayerDisplay();
  // The LayerGlVisual call also fills glVisual, which the lines below use without a further test.
  if (d == nullptr || windowClass == nullptr || LayerGlVisual() == nullptr) return nullptr;
  bool child = (style & WS_CHILD) != 0;
  Window root = RootWindow(d, glVisual->screen);
  Window parentId = root;
  XWindowAttributes parentAttributes;
  if (child) {
    // The parent may belong to another client, so the server is asked instead of the windows map.
    // Without WS_CHILD the parent argument is ignored.
    parentId = LayerWindowId(parent);
    if (!WindowExists(d, parentId, parentAttributes)) return nullptr;
  }
  XSetWindowAttributes set = {};
  // A window whose visual differs from its parent's needs its own colormap and border pixel, or
  // the server answers BadMatch. parentAttributes is filled only for a child, hence the choice of
  // root.
  set.colormap = XCreateColormap(d, parentId == root ? root : parentAttributes.root, glVisual->visual, AllocNone);
  set.border_pixel = 0;
  set.background_pixel = 0;
  // The window manager leaves an override-redirect window alone: it neither places nor decorates
  // it, nor gives it the focus.
  set.override_redirect = (style & WS_POPUP) != 0 ? True : False;
  set.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                   EnterWindowMask | FocusChangeMask | StructureNotifyMask | ExposureMask;
  unsigned long before = LayerXErrors();
  // X has no windows without area; Windows does.
  Window id = XCreateWindow(d, parentId, x, y, static_cast<unsigned>(std::max(width, 1)),
                            static_cast<unsigned>(std::max(height, 1)), 0, glVisual->depth, InputOutput,
                            glVisual->visual, CWColormap | CWBorderPixel | CWBackPixel | CWOverrideRedirect | CWEventMask,
                            &set);
  // XCreateWindow hands out the id before the server has agreed to it, so only the error count
  // after this wait shows a refusal.
  XSync(d, False);
  if (id == 0 || LayerXErrors() != before) return nullptr;
  if (title != nullptr) XStoreName(d, id, title);
  if (!child) {
    // With this protocol set, the window manager sends a client message on close instead of
    // cutting the connection.
    Atom deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(d, id, &deleteWindow, 1);
  }
  HWND handle = LayerHandle(id);
  // Stored before WM_CREATE is sent, so that LayerFindWindow, and with it GetDC and ShowWindow,
  // already know the window while its procedure handles that message.
  windows[id] = LayerWindow{handle, windowClass->procedure, !child};
  // On -1 DestroyWindow undoes the creation, so the procedure still hears WM_DESTROY.
  if (SendMessageA(handle, WM_CREATE, 0, 0) == -1) {
    DestroyWindow(handle);
    return nullptr;
  }
  if ((style & WS_VISIBLE) != 0) {
    XMapWindow(d, id);
    XSync(d, False);
  }
  return handle;
}

}  // namespace

// Only success is remembered: after a failure the next call asks, and prints, again.
void* LayerGlVisual() {
  Display* d = LayerDisplay();
  if (glVisual == nullptr && d != nullptr) {
    // The first two entries are flags without a value; the sizes each ask for at least one bit.
    // None ends the list.
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 1, GLX_GREEN_SIZE, 1, GLX_BLUE_SIZE, 1, None};
    glVisual = glXChooseVisual(d, DefaultScreen(d), attributes);
    if (glVisual == nullptr) std::fprintf(stderr, "dralin: the X server offers no double-buffered RGBA OpenGL visual\n");
  }
  return glVisual;
}

// Null for windows of other clients and for those already destroyed.
LayerWindow* LayerFindWindow(HWND window) {
  auto found = windows.find(LayerWindowId(window));
  return found == windows.end() ? nullptr : &found->second;
}

// A copy of the handles, so the caller can loop over it while windows are being erased from the
// map.
std::vector<HWND> LayerWindows() {
  std::vector<HWND> all;
  for (const auto& entry : windows) all.push_back(entry.second.handle);
  return all;
}

// The counterpart of DestroyWindow for an X window that is already gone: the procedure hears
// WM_DESTROY and the entry goes, but no XDestroyWindow is sent, as the id is no longer valid.
void LayerWindowVanished(HWND window) {
  if (LayerFindWindow(window) == nullptr) return;
  SendMessageA(window, WM_DESTROY, 0, 0);
  windows.erase(LayerWindowId(window));
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* windowClass) {
  ATOM atom = 0;
  // A name already registered, in whatever case, is refused with 0. LayerTestFails stands last, so
  // it is asked only about registrations that would otherwise succeed.
  if (windowClass != nullptr && windowClass->lpfnWndProc != nullptr && windowClass->lpszClassName != nullptr &&
      !IS_INTRESOURCE(windowClass->lpszClassName) && FindClass(windowClass->lpszClassName) == nullptr &&
      !LayerTestFails("RegisterClassA")) {
    classes.push_back(WindowClass{AsciiLowered(windowClass->lpszClassName), windowClass->lpfnWndProc});
    // Computed after the push_back, so the first class gets 0xC001 and no success looks like the
    // failure value 0.
    atom = static_cast<ATOM>(0xC000 + classes.size());
  }
  LayerTrace("RegisterClassA(%s, style %#x) = %u", windowClass != nullptr ? TraceText(windowClass->lpszClassName).c_str() : "NULL",
             windowClass != nullptr ? windowClass->style : 0, atom);
  return atom;
}

// The extended style and instance are only traced, and the menu and creation parameter are
// dropped: WM_CREATE arrives with an lParam of 0.
HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                            int height, HWND parent, HMENU, HINSTANCE instance, LPVOID) {
  HWND window = Create(style, FindClass(className), windowName, x, y, width, height, parent);
  LayerTrace("CreateWindowExA(%#x, %s, %s, %#x, %d, %d, %d, %d, %lu, ..., %#lx) = %lu", exStyle,
             TraceText(className).c_str(), TraceText(windowName).c_str(), style, x, y, width, height,
             LayerWindowId(parent), static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(instance)),
             LayerWindowId(window));
  return window;
}

BOOL WINAPI DestroyWindow(HWND window) {
  BOOL ok = FALSE;
  if (LayerFindWindow(window) != nullptr) {
    // The procedure hears WM_DESTROY while the window still exists.
    SendMessageA(window, WM_DESTROY, 0, 0);
    // With the entry gone before the X window is, a later LayerWindowVanished for this id returns
    // at once and WM_DESTROY isn't sent twice.
    windows.erase(LayerWindowId(window));
    Display* d = LayerDisplay();
    XDestroyWindow(d, LayerWindowId(window));
    XSync(d, False);
    ok = TRUE;
  }
  LayerTrace("DestroyWindow(%lu) = %d", LayerWindowId(window), ok);
  return ok;
}

BOOL WINAPI ShowWindow(HWND window, int showCommand) {
  BOOL wasVisible = FALSE;
  LayerWindow* ours = LayerFindWindow(window);
  Display* d = LayerDisplay();
  if (ours != nullptr) {
    XWindowAttributes attributes;
    XGetWindowAttributes(d, LayerWindowId(window), &attributes);
    // The result is the visibility before this call. A mapped window under an unmapped ancestor
    // counts as visible here.
    wasVisible = attributes.map_state != IsUnmapped ? TRUE : FALSE;
    if (showCommand == SW_HIDE) {
      XUnmapWindow(d, LayerWindowId(window));
    } else {
      XMapRaised(d, LayerWindowId(window));
      // The server refuses the focus to a window that isn't viewable, so the map request has to be
      // processed first.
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
  if (d != nullptr && rect != nullptr && WindowExists(d, LayerWindowId(window), attributes)) {
    int rootX = 0, rootY = 0;
    Window ignored;
    // The translated origin lies inside the border. With rootX 102, a border of 2 and a width of
    // 640, left is 100 and right is 100 + 640 + 4 = 744.
    XTranslateCoordinates(d, LayerWindowId(window), attributes.root, 0, 0, &rootX, &rootY, &ignored);
    // The outer rectangle: the border belongs to the window.
    rect->left = rootX - attributes.border_width;
    rect->top = rootY - attributes.border_width;
    rect->right = rect->left + attributes.width + 2 * attributes.border_width;
    rect->bottom = rect->top + attributes.height + 2 * attributes.border_width;
    ok = TRUE;
  }
  // rect may be null when the call fails, so it is read only if ok is set.
  LayerTrace("GetWindowRect(%lu) = %d [%ld, %ld, %ld, %ld]", LayerWindowId(window), ok,
             ok ? static_cast<long>(rect->left) : 0L, ok ? static_cast<long>(rect->top) : 0L,
             ok ? static_cast<long>(rect->right) : 0L, ok ? static_cast<long>(rect->bottom) : 0L);
  return ok;
}

HDC WINAPI GetDC(HWND window) {
  // Every window keeps its own device context: the window itself.
  HDC dc = LayerFindWindow(window) != nullptr ? reinterpret_cast<HDC>(window) : nullptr;
  LayerTrace("GetDC(%lu) = %lu", LayerWindowId(window), LayerWindowId(reinterpret_cast<HWND>(dc)));
  return dc;
}

// Nothing is freed, as GetDC allocates nothing; the call only checks that the context is this
// window's own.
int WINAPI ReleaseDC(HWND window, HDC deviceContext) {
  int released = reinterpret_cast<HWND>(deviceContext) == window && LayerFindWindow(window) != nullptr ? 1 : 0;
  LayerTrace("ReleaseDC(%lu, %lu) = %d", LayerWindowId(window), LayerWindowId(reinterpret_cast<HWND>(deviceContext)),
             released);
  return released;
}
