// Keys as both window systems give them: by keysym (X11's and xkbcommon's
// numbers are the same) and XKB keycode (evdev's plus 8).
#pragma once

#include <cstdint>

#include "../window_system.h"

// A key of the first keysym sym (the key's own, without modifiers) pressed or
// released, posted to that window as Windows would: WM_KEYDOWN or, with Alt or
// for F10 and Alt alone, WM_SYSKEYDOWN, the virtual-key code and the scan code.
void LayerPostKey(HWND window, std::uint32_t sym, unsigned keycode, bool press, bool altDown);

// A key pressed in a dialog: firstSym the key's own keysym, sym what the
// layout made of it with the modifiers, typed the text it gave (count bytes).
DialogKey LayerDialogKey(std::uint32_t firstSym, std::uint32_t sym, const char* typed, int count, bool shift,
                         bool control, bool alt);
