// Keys: an X key event reported by its keysyms, the keycode and the text the
// layout types with it; what it typed is wiped here, as it may be a password's.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

#include "connection.h"

bool LayerXReportKey(XKeyEvent& event, bool press, bool wholeKeyboard) {
  char typed[16];
  KeySym sym = NoSymbol;
  int count = XLookupString(&event, typed, sizeof typed, &sym, nullptr);
  KeyReport key{event.window,
                static_cast<std::uint32_t>(XLookupKeysym(&event, 0)),
                static_cast<std::uint32_t>(sym),
                event.keycode,
                press,
                false,
                typed,
                count,
                (event.state & ShiftMask) != 0,
                (event.state & ControlMask) != 0,
                (event.state & Mod1Mask) != 0,
                wholeKeyboard};
  bool taken = LayerReportKey(key);
  explicit_bzero(typed, sizeof typed);
  explicit_bzero(&sym, sizeof sym);
  explicit_bzero(&key, sizeof key);
  return taken;
}
