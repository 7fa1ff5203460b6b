// Which window system the layer runs on: chosen once, at the first call. X11
// is the only one there is.
#include "window_system.h"

const WindowSystem& LayerWindowSystem() {
  static const WindowSystem& chosen = LayerX11WindowSystem();
  return chosen;
}
