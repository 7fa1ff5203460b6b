// Keys for the Wayland tests on KWin, through its fake-input protocol
// (org_kde_kwin_fake_input, version 4 for keyboard_key). KWin honours it only
// for a client it trusts; the tests start KWin with
// KWIN_WAYLAND_NO_PERMISSION_CHECKS=1. Each key is pressed and released; the
// tool waits until KWin has handled every request before it goes.
//
//   fake_input [-s MS] KEY...
//     KEY: a name below or a Linux input event code (linux/input-event-codes.h)
//   -s MS: the pause before the first key and between keys (100 when not given).
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "fake-input-client.h"
#include "wayland_tool.h"
#include "tool_number.h"

namespace {

struct Globals {
  org_kde_kwin_fake_input* fake = nullptr;
  std::uint32_t version = 0;
};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
  auto* globals = static_cast<Globals*>(data);
  if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && globals->fake == nullptr) {
    globals->version = version < 4 ? version : 4;
    globals->fake = static_cast<org_kde_kwin_fake_input*>(
        wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, globals->version));
  }
}
const wl_registry_listener registryListener = {OnGlobal, ToolGlobalRemove};

struct Named {
  const char* name;
  std::uint32_t code;
};
const Named keyNames[] = {
    {"Return", KEY_ENTER}, {"Escape", KEY_ESC},     {"space", KEY_SPACE}, {"Tab", KEY_TAB},
    {"a", KEY_A},          {"b", KEY_B},            {"x", KEY_X},         {"Shift_L", KEY_LEFTSHIFT},
    {"Alt_L", KEY_LEFTALT}, {"Control_L", KEY_LEFTCTRL},
};

bool KeyCode(const char* text, std::uint32_t& code) {
  for (const Named& named : keyNames)
    if (std::strcmp(text, named.name) == 0) {
      code = named.code;
      return true;
    }
  long value = 0;
  if (!ToolNumber(text, value) || value <= 0 || value > KEY_MAX) return false;
  code = static_cast<std::uint32_t>(value);
  return true;
}

int Usage(const char* why) {
  std::fprintf(stderr,
               "fake_input: %s\n"
               "usage: fake_input [-s MS] KEY...   (KEY: Return, Escape, space, Tab, a, b, x, Shift_L,\n"
               "  Alt_L, Control_L or a Linux input event code)\n",
               why);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  long pause = 100;
  int first = 1;
  if (first < argc && std::strcmp(argv[first], "-s") == 0) {
    if (first + 1 >= argc || !ToolNumber(argv[first + 1], pause) || pause < 0) return Usage("-s takes MS");
    first += 2;
  }
  if (first >= argc) return Usage("no key");
  std::vector<std::uint32_t> keys;
  for (int i = first; i < argc; ++i) {
    std::uint32_t code = 0;
    if (!KeyCode(argv[i], code)) return Usage("no such key");
    keys.push_back(code);
  }

  Globals globals;
  wl_display* display = ToolConnect(&registryListener, &globals, 1);
  if (display == nullptr) {
    std::fprintf(stderr, "fake_input: no Wayland display (WAYLAND_DISPLAY=%s)\n",
                 std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "");
    return 1;
  }
  if (globals.fake == nullptr) {
    std::fprintf(stderr, "fake_input: the compositor offers no org_kde_kwin_fake_input\n");
    wl_display_disconnect(display);
    return 1;
  }
  if (globals.version < 4) {
    std::fprintf(stderr, "fake_input: org_kde_kwin_fake_input is version %u, keys need 4\n", globals.version);
    wl_display_disconnect(display);
    return 1;
  }
  org_kde_kwin_fake_input_authenticate(globals.fake, "DRALIN tests", "keys for the saver under test");
  int ok = wl_display_roundtrip(display);
  for (std::uint32_t code : keys) {
    wl_display_flush(display);
    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    org_kde_kwin_fake_input_keyboard_key(globals.fake, code, WL_KEYBOARD_KEY_STATE_PRESSED);
    org_kde_kwin_fake_input_keyboard_key(globals.fake, code, WL_KEYBOARD_KEY_STATE_RELEASED);
  }
  // Every key handled, and so sent on to the clients, before the tool goes.
  if (ok >= 0) ok = wl_display_roundtrip(display);
  org_kde_kwin_fake_input_destroy(globals.fake);
  if (wl_display_roundtrip(display) < 0) ok = -1;
  wl_display_disconnect(display);
  if (ok < 0) {
    std::fprintf(stderr, "fake_input: the connection to the compositor failed\n");
    return 1;
  }
  return 0;
}
