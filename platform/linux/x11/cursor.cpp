// The cursor: one shape for all our windows, as the system cursor is one.
#include <X11/Xlib.h>
#include <X11/cursorfont.h>

#include "../layer.h"
#include "../test_controls.h"
#include "connection.h"

namespace {

// The handle of the standard arrow; a hidden cursor is NULL.
HCURSOR const arrowHandle = reinterpret_cast<HCURSOR>(IDC_ARROW);
HCURSOR current = arrowHandle;
Cursor blankCursor = 0, arrowCursor = 0;

Cursor XCursorFor(Display* d, HCURSOR cursor) {
  if (cursor != nullptr) {
    if (arrowCursor == 0) arrowCursor = XCreateFontCursor(d, XC_left_ptr);
    return arrowCursor;
  }
  return LayerBlankCursor(d);
}

}  // namespace

Cursor LayerBlankCursor(Display* d) {
  if (blankCursor == 0) {
    char empty[1] = {0};
    Pixmap pixmap = XCreateBitmapFromData(d, DefaultRootWindow(d), empty, 1, 1);
    XColor black = {};
    blankCursor = XCreatePixmapCursor(d, pixmap, pixmap, &black, &black, 0, 0);
    XFreePixmap(d, pixmap);
  }
  return blankCursor;
}

HCURSOR WINAPI SetCursor(HCURSOR cursor) {
  HCURSOR previous = current;
  current = cursor;
  Display* d = LayerDisplay();
  if (d != nullptr) {
    Cursor shape = XCursorFor(d, cursor);
    for (HWND window : LayerWindows()) XDefineCursor(d, LayerWindowId(window), shape);
    XFlush(d);
  }
  LayerTrace("SetCursor(%lu) = %lu", HandleNumber(cursor), HandleNumber(previous));
  return previous;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name) {
  // Only the system's standard arrow is asked for.
  HCURSOR cursor = instance == nullptr && name == IDC_ARROW ? arrowHandle : nullptr;
  LayerTrace("LoadCursorA(%lu, %s) = %lu", HandleNumber(instance), TraceResourceName(name).c_str(),
             HandleNumber(cursor));
  return cursor;
}

BOOL WINAPI GetCursorPos(POINT* point) {
  BOOL ok = FALSE;
  Display* d = LayerDisplay();
  if (point != nullptr && LayerTestCursorPos(point)) {
    ok = TRUE;
  } else if (d != nullptr && point != nullptr) {
    Window root, child;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    if (XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rootX, &rootY, &x, &y, &mask)) {
      point->x = rootX;
      point->y = rootY;
      ok = TRUE;
    }
  }
  LayerTrace("GetCursorPos() = %d [%ld, %ld]", ok, ok ? static_cast<long>(point->x) : 0L,
             ok ? static_cast<long>(point->y) : 0L);
  return ok;
}
