// Pointer input for the Wayland tests: a virtual pointer on the compositor's
// seat (zwlr_virtual_pointer_v1), driven by the command line, one action after
// another, each ending its frame. Waits until the compositor has handled every
// request before the device goes, so what it sent has been delivered.
//
//   virtual_pointer [-s MS] ACTION...
//     move DX DY            a relative move, in pixels
//     absolute X Y W H      to (X, Y) of a W x H extent that covers the outputs
//     click [BUTTON]        press and release: left (the default), right, middle or a code
//     wait MS               a pause between actions
//   -s MS: the pause after the device appears, before the first action (300
//   when not given), so that clients can follow the seat's new capability.
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "wayland_tool.h"
#include "wlr-virtual-pointer-unstable-v1-client.h"
#include "tool_number.h"

namespace {

struct Globals {
  wl_seat* seat = nullptr;
  zwlr_virtual_pointer_manager_v1* manager = nullptr;
};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
  auto* globals = static_cast<Globals*>(data);
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && globals->seat == nullptr) {
    globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
    // Version 1 has all this needs.
    (void)version;
    globals->manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
  }
}
const wl_registry_listener registryListener = {OnGlobal, ToolGlobalRemove};

std::uint32_t NowMs() {
  using namespace std::chrono;
  return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Pause(long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool Button(const char* text, std::uint32_t& code) {
  long value = 0;
  if (std::strcmp(text, "left") == 0) code = BTN_LEFT;
  else if (std::strcmp(text, "right") == 0) code = BTN_RIGHT;
  else if (std::strcmp(text, "middle") == 0) code = BTN_MIDDLE;
  else if (ToolNumber(text, value) && value > 0) code = static_cast<std::uint32_t>(value);
  else return false;
  return true;
}

int Usage(const char* why) {
  std::fprintf(stderr,
               "virtual_pointer: %s\n"
               "usage: virtual_pointer [-s MS] ACTION...\n"
               "  move DX DY | absolute X Y W H | click [left|right|middle|CODE] | wait MS\n",
               why);
  return 2;
}

// Usage's message, for a command line that cannot be read.
bool Unreadable(const std::string& why) {
  Usage(why.c_str());
  return false;
}

// One action, checked before anything is sent.
struct Action {
  enum Kind { move, absolute, click, wait } kind;
  long values[4] = {};
};

// Reads the actions; false (said) for a word that is none.
bool ReadActions(int count, char** words, std::vector<Action>& actions) {
  for (int i = 0; i < count;) {
    std::string word = words[i++];
    auto numbers = [&](Action& action, int n) {
      for (int k = 0; k < n; ++k)
        if (i >= count || !ToolNumber(words[i++], action.values[k])) return false;
      return true;
    };
    Action action{Action::move};
    if (word == "move") {
      if (!numbers(action, 2)) return Unreadable("move takes DX DY");
    } else if (word == "absolute") {
      action.kind = Action::absolute;
      if (!numbers(action, 4) || action.values[0] < 0 || action.values[1] < 0 || action.values[2] <= 0 ||
          action.values[3] <= 0)
        return Unreadable("absolute takes X Y W H, W and H above 0");
    } else if (word == "click") {
      action.kind = Action::click;
      std::uint32_t code = BTN_LEFT;
      if (i < count && Button(words[i], code)) ++i;
      action.values[0] = code;
    } else if (word == "wait") {
      action.kind = Action::wait;
      if (!numbers(action, 1) || action.values[0] < 0) return Unreadable("wait takes MS");
    } else {
      return Unreadable("no such action: " + word);
    }
    actions.push_back(action);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  long settle = 300;
  int first = 1;
  if (first < argc && std::strcmp(argv[first], "-s") == 0) {
    if (first + 1 >= argc || !ToolNumber(argv[first + 1], settle) || settle < 0) return Usage("-s takes MS");
    first += 2;
  }
  std::vector<Action> actions;
  if (first >= argc) return Usage("no action");
  if (!ReadActions(argc - first, argv + first, actions)) return 2;

  Globals globals;
  wl_display* display = ToolConnect(&registryListener, &globals, 1);
  if (display == nullptr) {
    std::fprintf(stderr, "virtual_pointer: no Wayland display (WAYLAND_DISPLAY=%s)\n",
                 std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "");
    return 1;
  }
  if (globals.manager == nullptr) {
    std::fprintf(stderr, "virtual_pointer: the compositor offers no zwlr_virtual_pointer_manager_v1\n");
    wl_display_disconnect(display);
    return 1;
  }
  zwlr_virtual_pointer_v1* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.manager, globals.seat);
  wl_display_roundtrip(display);
  Pause(settle);

  for (const Action& action : actions) {
    switch (action.kind) {
      case Action::move:
        zwlr_virtual_pointer_v1_motion(pointer, NowMs(), wl_fixed_from_int(static_cast<int>(action.values[0])),
                                       wl_fixed_from_int(static_cast<int>(action.values[1])));
        zwlr_virtual_pointer_v1_frame(pointer);
        break;
      case Action::absolute:
        zwlr_virtual_pointer_v1_motion_absolute(pointer, NowMs(), static_cast<std::uint32_t>(action.values[0]),
                                                static_cast<std::uint32_t>(action.values[1]),
                                                static_cast<std::uint32_t>(action.values[2]),
                                                static_cast<std::uint32_t>(action.values[3]));
        zwlr_virtual_pointer_v1_frame(pointer);
        break;
      case Action::click:
        for (std::uint32_t state : {WL_POINTER_BUTTON_STATE_PRESSED, WL_POINTER_BUTTON_STATE_RELEASED}) {
          zwlr_virtual_pointer_v1_button(pointer, NowMs(), static_cast<std::uint32_t>(action.values[0]), state);
          zwlr_virtual_pointer_v1_frame(pointer);
        }
        break;
      case Action::wait:
        wl_display_flush(display);
        Pause(action.values[0]);
        break;
    }
  }
  // Every action handled, and so sent on to the clients, before the device goes.
  int ok = wl_display_roundtrip(display);
  zwlr_virtual_pointer_v1_destroy(pointer);
  zwlr_virtual_pointer_manager_v1_destroy(globals.manager);
  if (globals.seat != nullptr) wl_seat_destroy(globals.seat);
  if (wl_display_roundtrip(display) < 0) ok = -1;
  wl_display_disconnect(display);
  if (ok < 0) {
    std::fprintf(stderr, "virtual_pointer: the connection to the compositor failed\n");
    return 1;
  }
  return 0;
}
