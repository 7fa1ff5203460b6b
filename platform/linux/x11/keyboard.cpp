// Keys: X key events as Win32 key messages with virtual-key codes.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "../windows/keys.h"
#include "connection.h"

void LayerTranslateKey(HWND window, XKeyEvent& key, bool press) {
  LayerPostKey(window, static_cast<std::uint32_t>(XLookupKeysym(&key, 0)), key.keycode, press,
               (key.state & Mod1Mask) != 0);
}
