// The seat's keyboard and pointer, followed as its capabilities come and go,
// reported to the Win32 side: keys through xkbcommon, buttons, moves, the
// wheel, the keyboard's focus as activation; and the cursor over our surfaces.
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-cursor.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "connection.h"

namespace {

struct Seat {
  wl_seat* seat = nullptr;
  wl_keyboard* keyboard = nullptr;
  wl_pointer* pointer = nullptr;
  xkb_context* context = nullptr;
  xkb_keymap* keymap = nullptr;
  xkb_state* state = nullptr;
  wl_surface* keyboardFocus = nullptr;
  unsigned long leftWindow = 0;  // the keyboard left it; told at the settling
  wl_surface* pointerFocus = nullptr;
  std::uint32_t enterSerial = 0;
  double x = 0, y = 0;  // in the pointer's surface
  // The cursor's place is told relative to the first one we learn: that one is
  // where the pointer was when the saver started.
  bool placeKnown = false;
  int firstX = 0, firstY = 0;
  POINT place = {0, 0};
  bool arrow = true;  // over our windows; over dialogs always
  wl_cursor_theme* theme = nullptr;
  wl_surface* cursorSurface = nullptr;
  // A dialog's key held down repeats, as the compositor's repeat_info says:
  // on Wayland that is the client's work. Not the saver's: it ends at a key.
  int repeatPerSecond = 25, repeatDelayMs = 600;
  xkb_keycode_t repeating = 0;  // 0: none
  std::chrono::steady_clock::time_point nextRepeat;
};
Seat s;

// The window that hears the input of a surface of ours, or 0 for a dialog's
// or a surface that is not ours. The covers' input is the full-screen window's.
unsigned long WindowOf(wl_surface* surface) {
  SurfaceRole role;
  unsigned long id = 0;
  if (!LayerWaylandSurfaceOf(surface, role, id)) return 0;
  if (role == SurfaceRole::window) return id;
  if (role == SurfaceRole::cover) return LayerWaylandHeldWindow();
  return 0;
}

bool IsDialog(wl_surface* surface, unsigned long& id) {
  SurfaceRole role;
  return LayerWaylandSurfaceOf(surface, role, id) && role == SurfaceRole::dialog;
}

// The window or dialog that the keyboard's keys come to, or 0.
unsigned long KeysWindow() {
  unsigned long dialog = 0;
  return IsDialog(s.keyboardFocus, dialog) ? dialog : WindowOf(s.keyboardFocus);
}

// --- keyboard

void Keymap(void*, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
  if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 1) {
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (text != MAP_FAILED) {
      if (s.context == nullptr) s.context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
      xkb_keymap* keymap =
          s.context != nullptr ? xkb_keymap_new_from_buffer(s.context, static_cast<const char*>(text), size - 1,
                                                            XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS)
                               : nullptr;
      munmap(text, size);
      if (keymap != nullptr) {
        if (s.state != nullptr) xkb_state_unref(s.state);
        if (s.keymap != nullptr) xkb_keymap_unref(s.keymap);
        s.keymap = keymap;
        s.repeating = 0;
        s.state = xkb_state_new(keymap);
      }
    }
  }
  close(fd);
}

void KeyboardEnter(void*, wl_keyboard*, uint32_t, wl_surface* surface, wl_array*) {
  s.keyboardFocus = surface;
  unsigned long window = WindowOf(surface);
  if (window != 0) LayerWlInputReached(window);
  if (window != 0 && window == s.leftWindow) {
    s.leftWindow = 0;  // back at once: nothing changed
  } else if (window != 0) {
    LayerReportActivation(window, true);
  }
}

// The focus leaving a window of ours is the loss of activation that ends a
// full-screen saver, told once the events that came with it are seen: a
// keyboard that goes away (an injector's, at its end) leaves first too, and
// that is no loss.
void KeyboardLeave(void*, wl_keyboard*, uint32_t, wl_surface* surface) {
  if (s.keyboardFocus == surface) s.keyboardFocus = nullptr;
  s.repeating = 0;
  if (unsigned long window = WindowOf(surface)) s.leftWindow = window;
}

bool ModifierActive(const char* name) {
  return s.state != nullptr && xkb_state_mod_name_is_active(s.state, name, XKB_STATE_MODS_EFFECTIVE) > 0;
}

// The key's own keysym, whatever the modifiers: its first level.
std::uint32_t FirstSym(xkb_keycode_t code) {
  const xkb_keysym_t* syms = nullptr;
  xkb_layout_index_t layout = xkb_state_key_get_layout(s.state, code);
  int count = xkb_keymap_key_get_syms_by_level(s.keymap, code, layout == XKB_LAYOUT_INVALID ? 0 : layout, 0, &syms);
  return count > 0 ? syms[0] : 0;
}

// A key pressed, let go or repeating, reported as the modifiers now make it;
// true when a dialog took it. What it typed is wiped here: it may be a
// password's. Above the full-screen saver a dialog is part of its surface,
// which keeps the keyboard: the whole keyboard is ours.
bool ReportKey(xkb_keycode_t code, bool press, bool repeat) {
  unsigned long window = KeysWindow();
  if (window == 0) return false;
  xkb_keysym_t sym = xkb_state_key_get_one_sym(s.state, code);
  char typed[16] = {};
  int length = xkb_state_key_get_utf8(s.state, code, typed, sizeof typed);
  KeyReport key;
  key.window = window;
  key.firstSym = FirstSym(code);
  key.sym = sym;
  key.keycode = code;
  key.press = press;
  key.repeat = repeat;
  key.typed = typed;
  key.length = length < static_cast<int>(sizeof typed) ? length : 0;
  key.shift = ModifierActive(XKB_MOD_NAME_SHIFT);
  key.control = ModifierActive(XKB_MOD_NAME_CTRL);
  key.alt = ModifierActive(XKB_MOD_NAME_ALT);
  key.wholeKeyboard = true;
  bool taken = LayerReportKey(key);
  explicit_bzero(typed, sizeof typed);
  explicit_bzero(&sym, sizeof sym);
  explicit_bzero(&key, sizeof key);
  return taken;
}

void Key(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
  if (s.state == nullptr) return;
  xkb_keycode_t code = key + 8;
  bool press = state == WL_KEYBOARD_KEY_STATE_PRESSED;
  bool taken = ReportKey(code, press, false);
  if (!press) {
    if (code == s.repeating) s.repeating = 0;
    return;
  }
  // A dialog's key repeats while held; the saver's does not.
  s.repeating = taken && s.repeatPerSecond > 0 && xkb_keymap_key_repeats(s.keymap, code) ? code : 0;
  s.nextRepeat = std::chrono::steady_clock::now() + std::chrono::milliseconds(s.repeatDelayMs);
}

void Modifiers(void*, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched, uint32_t locked,
               uint32_t group) {
  if (s.state != nullptr) xkb_state_update_mask(s.state, depressed, latched, locked, 0, 0, group);
}

void RepeatInfo(void*, wl_keyboard*, int32_t perSecond, int32_t delayMs) {
  s.repeatPerSecond = std::max(0, perSecond);
  s.repeatDelayMs = std::max(0, delayMs);
  if (s.repeatPerSecond == 0) s.repeating = 0;
}

const wl_keyboard_listener keyboardListener = {Keymap, KeyboardEnter, KeyboardLeave, Key, Modifiers, RepeatInfo};

// --- pointer

// The place in the compositor's space of the pointer in its surface.
void Learn(wl_surface* surface, double x, double y) {
  s.x = x;
  s.y = y;
  int originX = 0, originY = 0;
  LayerWaylandSurfaceOrigin(surface, originX, originY);
  int atX = originX + static_cast<int>(x), atY = originY + static_cast<int>(y);
  if (!s.placeKnown) {
    s.placeKnown = true;
    s.firstX = atX;
    s.firstY = atY;
  }
  s.place = POINT{atX - s.firstX, atY - s.firstY};
}

void PointerEnter(void*, wl_pointer*, uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
  s.pointerFocus = surface;
  s.enterSerial = serial;
  Learn(surface, wl_fixed_to_double(x), wl_fixed_to_double(y));
  LayerWaylandApplyCursor();
  unsigned long window = WindowOf(surface);
  if (window != 0) LayerWlInputReached(window);
  if (window != 0) LayerReportPointer(window, static_cast<int>(s.x), static_cast<int>(s.y));
}

void PointerLeave(void*, wl_pointer*, uint32_t, wl_surface* surface) {
  if (s.pointerFocus == surface) s.pointerFocus = nullptr;
}

void Motion(void*, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
  if (s.pointerFocus == nullptr) return;
  Learn(s.pointerFocus, wl_fixed_to_double(x), wl_fixed_to_double(y));
  unsigned long window = WindowOf(s.pointerFocus);
  if (window != 0) LayerReportPointer(window, static_cast<int>(s.x), static_cast<int>(s.y));
}

void Button(void*, wl_pointer*, uint32_t, uint32_t, uint32_t button, uint32_t state) {
  unsigned long window = 0;
  if (!IsDialog(s.pointerFocus, window)) window = WindowOf(s.pointerFocus);
  if (window == 0) return;
  // X's numbering, which the Win32 side takes.
  int number = button == BTN_LEFT ? 1 : button == BTN_MIDDLE ? 2 : button == BTN_RIGHT ? 3 : 0;
  LayerReportButton(window, number, state == WL_POINTER_BUTTON_STATE_PRESSED, static_cast<int>(s.x),
                    static_cast<int>(s.y));
}

void Axis(void*, wl_pointer*, uint32_t, uint32_t axis, wl_fixed_t value) {
  unsigned long window = WindowOf(s.pointerFocus);
  if (window == 0 || value == 0) return;
  // Each event one notch: the value grows downwards and to the right.
  bool horizontal = axis == WL_POINTER_AXIS_HORIZONTAL_SCROLL;
  int notches = (value < 0) != horizontal ? 1 : -1;
  LayerReportWheel(window, horizontal, notches, static_cast<int>(s.x), static_cast<int>(s.y));
}

void Frame(void*, wl_pointer*) {}
void AxisSource(void*, wl_pointer*, uint32_t) {}
void AxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void AxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}

const wl_pointer_listener pointerListener = {PointerEnter, PointerLeave, Motion,       Button,      Axis, Frame,
                                             AxisSource,   AxisStop,     AxisDiscrete, AxisDiscrete};

// --- the seat: a device injected for a moment (a virtual keyboard) comes and
// goes as a capability, so both are followed each time.

void Capabilities(void*, wl_seat* seat, uint32_t capabilities) {
  bool keys = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
  bool pointing = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
  if (keys && s.keyboard == nullptr) {
    s.keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(s.keyboard, &keyboardListener, nullptr);
  } else if (!keys && s.keyboard != nullptr) {
    wl_keyboard_release(s.keyboard);
    s.keyboard = nullptr;
    s.keyboardFocus = nullptr;
    s.leftWindow = 0;
  }
  if (pointing && s.pointer == nullptr) {
    s.pointer = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(s.pointer, &pointerListener, nullptr);
  } else if (!pointing && s.pointer != nullptr) {
    wl_pointer_release(s.pointer);
    s.pointer = nullptr;
    s.pointerFocus = nullptr;
  }
}

void Name(void*, wl_seat*, const char*) {}

const wl_seat_listener seatListener = {Capabilities, Name};

}  // namespace

void LayerWaylandSeatAdded(wl_seat* seat) {
  s.seat = seat;
  wl_seat_add_listener(seat, &seatListener, nullptr);
}

bool LayerWaylandSeatHasKeyboard() { return s.keyboard != nullptr; }

void LayerWaylandSeatForget(wl_surface* surface) {
  if (s.keyboardFocus == surface) s.keyboardFocus = nullptr;
  if (s.pointerFocus == surface) s.pointerFocus = nullptr;
}

void LayerWaylandSettleSeat() {
  unsigned long window = s.leftWindow;
  s.leftWindow = 0;
  if (window != 0) LayerReportActivation(window, false);
}

void LayerWaylandApplyCursor() {
  if (s.pointer == nullptr || s.pointerFocus == nullptr) return;
  unsigned long dialog = 0;
  bool dialogs = IsDialog(s.pointerFocus, dialog);
  if (!dialogs && WindowOf(s.pointerFocus) == 0) return;
  if (!dialogs && !s.arrow) {
    wl_pointer_set_cursor(s.pointer, s.enterSerial, nullptr, 0, 0);
    return;
  }
  const WaylandGlobals& g = LayerWayland();
  if (s.theme == nullptr) s.theme = wl_cursor_theme_load(nullptr, 24, g.shm);
  wl_cursor* cursor = s.theme != nullptr ? wl_cursor_theme_get_cursor(s.theme, "left_ptr") : nullptr;
  if (cursor == nullptr || cursor->image_count == 0) return;  // no theme: the compositor's own stays
  wl_cursor_image* image = cursor->images[0];
  wl_buffer* buffer = wl_cursor_image_get_buffer(image);
  if (buffer == nullptr) return;
  if (s.cursorSurface == nullptr) s.cursorSurface = wl_compositor_create_surface(g.compositor);
  wl_surface_attach(s.cursorSurface, buffer, 0, 0);
  wl_surface_damage(s.cursorSurface, 0, 0, static_cast<int32_t>(image->width), static_cast<int32_t>(image->height));
  wl_surface_commit(s.cursorSurface);
  wl_pointer_set_cursor(s.pointer, s.enterSerial, s.cursorSurface, static_cast<int32_t>(image->hotspot_x),
                        static_cast<int32_t>(image->hotspot_y));
}

void LayerWlSetCursor(bool arrow) {
  if (s.arrow == arrow) return;
  s.arrow = arrow;
  LayerWaylandApplyCursor();
}

bool LayerWlCursorPos(POINT& point) {
  // Until the pointer first enters a surface of ours its place is unknown:
  // the origin then, from which the first known place counts.
  point = s.place;
  return true;
}

unsigned long LayerWlForegroundWindow() {
  SurfaceRole role;
  unsigned long id = 0;
  return LayerWaylandSurfaceOf(s.keyboardFocus, role, id) && role != SurfaceRole::cover ? id : 0;
}

int LayerWaylandRepeatWait(int timeoutMs) {
  if (s.repeating == 0) return timeoutMs;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(s.nextRepeat - std::chrono::steady_clock::now());
  int due = static_cast<int>(std::max<long long>(0, left.count()));
  return timeoutMs < 0 ? due : std::min(timeoutMs, due);
}

void LayerWaylandRepeatKeys() {
  if (s.repeating == 0 || s.state == nullptr) return;
  auto now = std::chrono::steady_clock::now();
  if (now < s.nextRepeat) return;
  if (!ReportKey(s.repeating, true, true)) {
    s.repeating = 0;
    return;
  }
  // One a wake at most: a late wake does not type a burst.
  s.nextRepeat = std::max(s.nextRepeat + std::chrono::milliseconds(1000 / s.repeatPerSecond), now);
}
