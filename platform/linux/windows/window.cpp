// Windows: the window table's entries, shown by the window system; an HWND
// carries the window system's id of its window.
#include <string>

#include "../layer.h"
#include "../window_system.h"

namespace {

// Makes the window ours: its procedure hears WM_CREATE and may refuse it.
HWND Adopt(unsigned long id, WNDPROC procedure, bool topLevel) {
  HWND handle = LayerHandle(id);
  // The entry has to be there before WM_CREATE is sent, since SendMessageA finds the procedure
  // through the table; without it the call would return 0 and the procedure would hear nothing.
  LayerAddWindow(LayerWindow{handle, procedure, topLevel});
  if (SendMessageA(handle, WM_CREATE, 0, 0) == -1) {
    // A refused window goes the usual way, so its procedure hears WM_DESTROY after having answered
    // -1.
    DestroyWindow(handle);
    return nullptr;
  }
  return handle;
}

HWND Create(DWORD style, WNDPROC procedure, const char* title, int x, int y, int width, int height, HWND parent,
            std::string& error) {
  // The rasterizer threads follow the first window's size.
  LayerRasterizerWindowSize(width, height);
  const WindowSystem& system = LayerWindowSystem();
  // Without a connection, windows can still be made if the window system keeps them. A class that
  // yields no procedure ends here, before anything has been created.
  if ((!system.Connected() && !system.keepsWindows) || procedure == nullptr) return nullptr;
  WindowRequest request;
  bool child = (style & WS_CHILD) != 0;
  // WS_CHILD wins when WS_POPUP is set as well. The parent is passed on for a child only.
  request.kind = child ? WindowKind::child : (style & WS_POPUP) != 0 ? WindowKind::popup : WindowKind::topLevel;
  if (child) request.parent = LayerWindowId(parent);
  request.x = x;
  request.y = y;
  request.width = width;
  request.height = height;
  request.title = title;
  unsigned long id = system.CreateWindow(request, error);
  if (id == 0) return nullptr;
  // Popups count as top-level too: the flag is false for children alone.
  HWND handle = Adopt(id, procedure, !child);
  // Shown only once WM_CREATE has been accepted, so a refused window is never mapped from here.
  if (handle != nullptr && (style & WS_VISIBLE) != 0) system.MapWindow(id, false, false);
  return handle;
}

}  // namespace

// The menu and the creation parameter are ignored, and WM_CREATE comes with lParam 0, so a
// procedure must not read a CREATESTRUCT from it. The window system's error text ends up in the
// trace only.
HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                            int height, HWND parent, HMENU, HINSTANCE instance, LPVOID) {
  std::string error;
  HWND window = Create(style, LayerClassProcedure(className), windowName, x, y, width, height, parent, error);
  LayerTrace("CreateWindowExA(%#x, %s, %s, %#x, %d, %d, %d, %d, %lu, ..., %#lx) = %lu%s", exStyle,
             TraceText(className).c_str(), TraceText(windowName).c_str(), style, x, y, width, height,
             LayerWindowId(parent), HandleNumber(instance), LayerWindowId(window), error.c_str());
  return window;
}

BOOL WINAPI DestroyWindow(HWND window) {
  BOOL ok = FALSE;
  if (LayerFindWindow(window) != nullptr) {
    // The procedure hears WM_DESTROY while the window still exists.
    SendMessageA(window, WM_DESTROY, 0, 0);
    // The entry goes before the window system's window does, so lookups fail from here on and a
    // second DestroyWindow returns FALSE. The id is still available below because the handle
    // itself carries it.
    LayerForgetWindow(window);
    if (LayerWindowSystem().Connected()) LayerWindowSystem().DestroyWindow(LayerWindowId(window));
    ok = TRUE;
  }
  LayerTrace("DestroyWindow(%lu) = %d", LayerWindowId(window), ok);
  return ok;
}

// Returns whether the window was visible before, not whether the call worked, so the state is read
// ahead of the change. Every command other than SW_HIDE simply shows the window.
BOOL WINAPI ShowWindow(HWND window, int showCommand) {
  BOOL wasVisible = FALSE;
  LayerWindow* ours = LayerFindWindow(window);
  const WindowSystem& system = LayerWindowSystem();
  if (ours != nullptr && system.Connected()) {
    wasVisible = system.IsMapped(LayerWindowId(window)) ? TRUE : FALSE;
    if (showCommand == SW_HIDE)
      system.UnmapWindow(LayerWindowId(window));
    else
      // A full-screen popup takes the keyboard, as the foreground window would.
      system.MapWindow(LayerWindowId(window), true, ours->topLevel);
  }
  LayerTrace("ShowWindow(%lu, %d) = %d", LayerWindowId(window), showCommand, wasVisible);
  return wasVisible;
}

// The window table is not consulted: the window system decides whether it knows the id, and its
// reason for a failure goes to the trace.
BOOL WINAPI GetWindowRect(HWND window, RECT* rect) {
  BOOL ok = FALSE;
  std::string error;
  const WindowSystem& system = LayerWindowSystem();
  if (system.Connected() && rect != nullptr && system.WindowRect(LayerWindowId(window), *rect, error)) ok = TRUE;
  LayerTrace("GetWindowRect(%lu) = %d [%ld, %ld, %ld, %ld]%s", LayerWindowId(window), ok,
             ok ? static_cast<long>(rect->left) : 0L, ok ? static_cast<long>(rect->top) : 0L,
             ok ? static_cast<long>(rect->right) : 0L, ok ? static_cast<long>(rect->bottom) : 0L, error.c_str());
  return ok;
}

// Nothing is allocated, so there is nothing to free. The OpenGL calls rely on this identity when
// they turn a device context back into its window.
HDC WINAPI GetDC(HWND window) {
  // Every window keeps its own device context: the window itself.
  HDC dc = LayerFindWindow(window) != nullptr ? reinterpret_cast<HDC>(window) : nullptr;
  LayerTrace("GetDC(%lu) = %lu", LayerWindowId(window), LayerWindowId(reinterpret_cast<HWND>(dc)));
  return dc;
}

// Only checks that the two belong together and that the window still exists; the context stays
// usable afterwards.
int WINAPI ReleaseDC(HWND window, HDC deviceContext) {
  int released = reinterpret_cast<HWND>(deviceContext) == window && LayerFindWindow(window) != nullptr ? 1 : 0;
  LayerTrace("ReleaseDC(%lu, %lu) = %d", LayerWindowId(window), LayerWindowId(reinterpret_cast<HWND>(deviceContext)),
             released);
  return released;
}

// The id becomes a handle with no lookup in the window table, so a caller that needs one of our
// windows has to check with LayerFindWindow.
HWND WINAPI GetForegroundWindow() {
  unsigned long window = LayerWindowSystem().Connected() ? LayerWindowSystem().ForegroundWindow() : 0;
  LayerTrace("GetForegroundWindow() = %lu", window);
  return LayerHandle(window);
}
