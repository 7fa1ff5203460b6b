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
Seat input;

// The window that hears the input of a surface of ours, or 0 for a dialog's
// or a surface that is not ours. The covers' input is the full-screen window's.
unsigned long WindowOf(wl_surface* surface) {
  SurfaceRole role;
  unsigned long id = 0;
  if (!LayerWlSurfaceOwner(surface, role, id)) return 0;
  if (role == SurfaceRole::window) return id;
  if (role == SurfaceRole::cover) return LayerWlHeldWindow();
  return 0;
}

bool IsDialog(wl_surface* surface, unsigned long& id) {
  SurfaceRole role;
  return LayerWlSurfaceOwner(surface, role, id) && role == SurfaceRole::dialog;
}

// The window or dialog that the keyboard's keys come to, or 0.
unsigned long KeysWindow() {
  unsigned long dialog = 0;
  return IsDialog(input.keyboardFocus, dialog) ? dialog : WindowOf(input.keyboardFocus);
}

// --- keyboard

void Keymap(void*, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
  if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 1) {
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (text != MAP_FAILED) {
      if (input.context == nullptr) input.context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
      xkb_keymap* keymap = input.context != nullptr
                               ? xkb_keymap_new_from_buffer(input.context, static_cast<const char*>(text), size - 1,
                                                            XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS)
                               : nullptr;
      munmap(text, size);
      if (keymap != nullptr) {
        if (input.state != nullptr) xkb_state_unref(input.state);
        if (input.keymap != nullptr) xkb_keymap_unref(input.keymap);
        input.keymap = keymap;
        input.repeating = 0;
        input.state = xkb_state_new(keymap);
      }
    }
  }
  close(fd);
}

void KeyboardEnter(void*, wl_keyboard*, uint32_t, wl_surface* surface, wl_array*) {
  input.keyboardFocus = surface;
  unsigned long window = WindowOf(surface);
  if (window != 0) LayerWlInputReached(window);
  if (window != 0 && window == input.leftWindow) {
    input.leftWindow = 0;  // back at once: nothing changed
  } else if (window != 0) {
    LayerReportActivation(window, true);
  }
}

// The focus leaving a window of ours is the loss of activation that ends a
// full-screen saver, told once the events that came with it are seen: a
// keyboard that goes away (an injector's, at its end) leaves first too, and
// that is no loss.
void KeyboardLeave(void*, wl_keyboard*, uint32_t, wl_surface* surface) {
  if (input.keyboardFocus == surface) input.keyboardFocus = nullptr;
  input.repeating = 0;
  if (unsigned long window = WindowOf(surface)) input.leftWindow = window;
}

bool ModifierActive(const char* name) {
  return input.state != nullptr && xkb_state_mod_name_is_active(input.state, name, XKB_STATE_MODS_EFFECTIVE) > 0;
}

// The key's own keysym, whatever the modifiers: its first level.
std::uint32_t FirstSym(xkb_keycode_t code) {
  const xkb_keysym_t* syms = nullptr;
  xkb_layout_index_t layout = xkb_state_key_get_layout(input.state, code);
  int count = xkb_keymap_key_get_syms_by_level(input.keymap, code, layout == XKB_LAYOUT_INVALID ? 0 : layout, 0, &syms);
  return count > 0 ? syms[0] : 0;
}

// A key pressed, let go or repeating, reported as the modifiers now make it;
// true when a dialog took it. What it typed is wiped here: it may be a
// password's. Above the full-screen saver a dialog is part of its surface,
// which keeps the keyboard: the whole keyboard is ours.
bool ReportKey(xkb_keycode_t code, bool press, bool repeat) {
  unsigned long window = KeysWindow();
  if (window == 0) return false;
  xkb_keysym_t sym = xkb_state_key_get_one_sym(input.state, code);
  char typed[16] = {};
  int length = xkb_state_key_get_utf8(input.state, code, typed, sizeof typed);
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
  if (input.state == nullptr) return;
  xkb_keycode_t code = key + 8;
  bool press = state == WL_KEYBOARD_KEY_STATE_PRESSED;
  bool taken = ReportKey(code, press, false);
  if (!press) {
    if (code == input.repeating) input.repeating = 0;
    return;
  }
  // A dialog's key repeats while held; the saver's does not.
  input.repeating = taken && input.repeatPerSecond > 0 && xkb_keymap_key_repeats(input.keymap, code) ? code : 0;
  input.nextRepeat = std::chrono::steady_clock::now() + std::chrono::milliseconds(input.repeatDelayMs);
}

void Modifiers(void*, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched, uint32_t locked,
               uint32_t group) {
  if (input.state != nullptr) xkb_state_update_mask(input.state, depressed, latched, locked, 0, 0, group);
}

void RepeatInfo(void*, wl_keyboard*, int32_t perSecond, int32_t delayMs) {
  input.repeatPerSecond = std::max(0, perSecond);
  input.repeatDelayMs = std::max(0, delayMs);
  if (input.repeatPerSecond == 0) input.repeating = 0;
}

const wl_keyboard_listener keyboardListener = {Keymap, KeyboardEnter, KeyboardLeave, Key, Modifiers, RepeatInfo};

// --- pointer

// The place in the compositor's space of the pointer in its surface.
void NotePointerPlace(wl_surface* surface, double x, double y) {
  input.x = x;
  input.y = y;
  int originX = 0, originY = 0;
  LayerWlSurfaceOrigin(surface, originX, originY);
  int atX = originX + static_cast<int>(x), atY = originY + static_cast<int>(y);
  if (!input.placeKnown) {
    input.placeKnown = true;
    input.firstX = atX;
    input.firstY = atY;
  }
  input.place = POINT{atX - input.firstX, atY - input.firstY};
}

void PointerEnter(void*, wl_pointer*, uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
  input.pointerFocus = surface;
  input.enterSerial = serial;
  NotePointerPlace(surface, wl_fixed_to_double(x), wl_fixed_to_double(y));
  LayerWlApplyCursor();
  unsigned long window = WindowOf(surface);
  if (window != 0) LayerWlInputReached(window);
  if (window != 0) LayerReportPointer(window, static_cast<int>(input.x), static_cast<int>(input.y));
}

void PointerLeave(void*, wl_pointer*, uint32_t, wl_surface* surface) {
  if (input.pointerFocus == surface) input.pointerFocus = nullptr;
}

void Motion(void*, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
  if (input.pointerFocus == nullptr) return;
  NotePointerPlace(input.pointerFocus, wl_fixed_to_double(x), wl_fixed_to_double(y));
  unsigned long window = WindowOf(input.pointerFocus);
  if (window != 0) LayerReportPointer(window, static_cast<int>(input.x), static_cast<int>(input.y));
}

void Button(void*, wl_pointer*, uint32_t, uint32_t, uint32_t button, uint32_t state) {
  unsigned long window = 0;
  if (!IsDialog(input.pointerFocus, window)) window = WindowOf(input.pointerFocus);
  if (window == 0) return;
  // X's numbering, which the Win32 side takes.
  int number = button == BTN_LEFT ? 1 : button == BTN_MIDDLE ? 2 : button == BTN_RIGHT ? 3 : 0;
  LayerReportButton(window, number, state == WL_POINTER_BUTTON_STATE_PRESSED, static_cast<int>(input.x),
                    static_cast<int>(input.y));
}

void Axis(void*, wl_pointer*, uint32_t, uint32_t axis, wl_fixed_t value) {
  unsigned long window = WindowOf(input.pointerFocus);
  if (window == 0 || value == 0) return;
  // Each event one notch: the value grows downwards and to the right.
  bool horizontal = axis == WL_POINTER_AXIS_HORIZONTAL_SCROLL;
  int notches = (value < 0) != horizontal ? 1 : -1;
  LayerReportWheel(window, horizontal, notches, static_cast<int>(input.x), static_cast<int>(input.y));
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
  if (keys && input.keyboard == nullptr) {
    input.keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(input.keyboard, &keyboardListener, nullptr);
  } else if (!keys && input.keyboard != nullptr) {
    wl_keyboard_release(input.keyboard);
    input.keyboard = nullptr;
    input.keyboardFocus = nullptr;
    input.leftWindow = 0;
  }
  if (pointing && input.pointer == nullptr) {
    input.pointer = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(input.pointer, &pointerListener, nullptr);
  } else if (!pointing && input.pointer != nullptr) {
    wl_pointer_release(input.pointer);
    input.pointer = nullptr;
    input.pointerFocus = nullptr;
  }
}

void Name(void*, wl_seat*, const char*) {}

const wl_seat_listener seatListener = {Capabilities, Name};

}  // namespace

void LayerWlSeatAdded(wl_seat* seat) {
  input.seat = seat;
  wl_seat_add_listener(seat, &seatListener, nullptr);
}

bool LayerWlSeatHasKeyboard() { return input.keyboard != nullptr; }

void LayerWlSeatForgetSurface(wl_surface* surface) {
  if (input.keyboardFocus == surface) input.keyboardFocus = nullptr;
  if (input.pointerFocus == surface) input.pointerFocus = nullptr;
}

void LayerWlSettleSeat() {
  unsigned long window = input.leftWindow;
  input.leftWindow = 0;
  if (window != 0) LayerReportActivation(window, false);
}

void LayerWlApplyCursor() {
  if (input.pointer == nullptr || input.pointerFocus == nullptr) return;
  unsigned long dialog = 0;
  bool dialogs = IsDialog(input.pointerFocus, dialog);
  if (!dialogs && WindowOf(input.pointerFocus) == 0) return;
  if (!dialogs && !input.arrow) {
    wl_pointer_set_cursor(input.pointer, input.enterSerial, nullptr, 0, 0);
    return;
  }
  const WaylandGlobals& g = LayerWlGlobals();
  if (input.theme == nullptr) input.theme = wl_cursor_theme_load(nullptr, 24, g.shm);
  wl_cursor* cursor = input.theme != nullptr ? wl_cursor_theme_get_cursor(input.theme, "left_ptr") : nullptr;
  if (cursor == nullptr || cursor->image_count == 0) return;  // no theme: the compositor's own stays
  wl_cursor_image* image = cursor->images[0];
  wl_buffer* buffer = wl_cursor_image_get_buffer(image);
  if (buffer == nullptr) return;
  if (input.cursorSurface == nullptr) input.cursorSurface = wl_compositor_create_surface(g.compositor);
  wl_surface_attach(input.cursorSurface, buffer, 0, 0);
  wl_surface_damage(input.cursorSurface, 0, 0, static_cast<int32_t>(image->width), static_cast<int32_t>(image->height));
  wl_surface_commit(input.cursorSurface);
  wl_pointer_set_cursor(input.pointer, input.enterSerial, input.cursorSurface, static_cast<int32_t>(image->hotspot_x),
                        static_cast<int32_t>(image->hotspot_y));
}

void LayerWlSetCursor(bool arrow) {
  if (input.arrow == arrow) return;
  input.arrow = arrow;
  LayerWlApplyCursor();
}

bool LayerWlCursorPos(POINT& point) {
  // Until the pointer first enters a surface of ours its place is unknown:
  // the origin then, from which the first known place counts.
  point = input.place;
  return true;
}

unsigned long LayerWlForegroundWindow() {
  SurfaceRole role;
  unsigned long id = 0;
  return LayerWlSurfaceOwner(input.keyboardFocus, role, id) && role != SurfaceRole::cover ? id : 0;
}

int LayerWlRepeatWait(int timeoutMs) {
  if (input.repeating == 0) return timeoutMs;
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(input.nextRepeat - std::chrono::steady_clock::now());
  int due = static_cast<int>(std::max<long long>(0, left.count()));
  return timeoutMs < 0 ? due : std::min(timeoutMs, due);
}

void LayerWlRepeatKeys() {
  if (input.repeating == 0 || input.state == nullptr) return;
  auto now = std::chrono::steady_clock::now();
  if (now < input.nextRepeat) return;
  if (!ReportKey(input.repeating, true, true)) {
    input.repeating = 0;
    return;
  }
  // One a wake at most: a late wake does not type a burst.
  input.nextRepeat = std::max(input.nextRepeat + std::chrono::milliseconds(1000 / input.repeatPerSecond), now);
}
