// Cursor shapes on X: the arrow, and the hidden pointer (an empty bitmap).
#include <X11/Xlib.h>
#include <X11/cursorfont.h>

#include "connection.h"

namespace {

// Makes each X cursor at first need, keeps it for later calls, and reads the pointer's place on
// the root window.
Cursor blankCursor = 0, arrowCursor = 0;

}  // namespace

Cursor LayerXBlankCursor(Display* d) {
  if (blankCursor == 0) {
    char empty[1] = {0};
    Pixmap pixmap = XCreateBitmapFromData(d, DefaultRootWindow(d), empty, 1, 1);
    XColor black = {};
    // The bitmap is its own mask, and a mask of zero bits draws nothing.
    blankCursor = XCreatePixmapCursor(d, pixmap, pixmap, &black, &black, 0, 0);
    XFreePixmap(d, pixmap);
  }
  return blankCursor;
}

void LayerXSetCursor(bool arrow) {
  Display* d = LayerXDisplay();
  if (arrow && arrowCursor == 0) arrowCursor = XCreateFontCursor(d, XC_left_ptr);
  Cursor shape = arrow ? arrowCursor : LayerXBlankCursor(d);
  // Reaches only the windows that exist now.
  for (Window window : LayerXWindows(false)) XDefineCursor(d, window, shape);
  // No reply is awaited, so without this the requests could sit in Xlib's buffer.
  XFlush(d);
}

bool LayerXCursorPos(POINT& point) {
  Display* d = LayerXDisplay();
  Window root, child;
  int rootX = 0, rootY = 0, x = 0, y = 0;
  unsigned int mask = 0;
  // False when the pointer is on another screen; point then stays untouched.
  if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rootX, &rootY, &x, &y, &mask)) return false;
  point.x = rootX;
  point.y = rootY;
  return true;
}
