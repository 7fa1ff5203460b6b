// Which window system the layer runs on, chosen once, at the first call: the
// first of the build's list (window_system_list.cpp) that can serve, Wayland
// before X11. DRALIN_WINDOW_SYSTEM names one to take as it is; a preview names
// another program's window, so it takes the first that previews. When none can
// serve, the null one, said with every reason; when the environment names no
// server at all, the last of the list, whose connection says what it lacks.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "layer.h"
#include "test_controls.h"
#include "window_system_list.h"

namespace {

bool previewAsked = false;

bool Set(const char* name) {
  const char* value = name != nullptr ? std::getenv(name) : nullptr;
  return value != nullptr && value[0] != '\0';
}

// The user's choices, for the line that refuses another: "neither x11 nor
// wayland", the list's last (the default) first.
std::string Choices() {
  std::string choices;
  int count = LayerWindowSystemCount();
  for (int i = 0; i < count; ++i) {
    choices += i == 0 ? (count == 1 ? "not " : count == 2 ? "neither " : "none of ") : count == 2 ? " nor " : ", ";
    choices += LayerWindowSystemAt(count - 1 - i).choice;
  }
  if (count == 1) choices += ", the one window system of this build";
  return choices;
}

const WindowSystem* Forced() {
  const char* forced = std::getenv("DRALIN_WINDOW_SYSTEM");
  if (forced == nullptr || forced[0] == '\0') return nullptr;
  for (int i = 0; i < LayerWindowSystemCount(); ++i)
    if (std::strcmp(forced, LayerWindowSystemAt(i).choice) == 0) return &LayerWindowSystemAt(i);
  std::fprintf(stderr, "dralin: DRALIN_WINDOW_SYSTEM=%s is %s: chosen as if unset\n", forced, Choices().c_str());
  return nullptr;
}

const WindowSystem& Choose() {
  int count = LayerWindowSystemCount();
  if (previewAsked) {
    for (int i = 0; i < count; ++i)
      if (LayerWindowSystemAt(i).previews) return LayerWindowSystemAt(i);
    std::fprintf(stderr, "dralin: no window system of this build shows a preview\n");
    return LayerNullWindowSystem(false);
  }
  if (const WindowSystem* forced = Forced()) return *forced;
  // Why those before the one taken could not serve, from the first whose
  // server the environment names.
  std::string reasons;
  for (int i = 0; i < count; ++i) {
    const WindowSystem& system = LayerWindowSystemAt(i);
    std::string why;
    if (system.Available(why)) {
      if (!reasons.empty()) std::fprintf(stderr, "dralin: %s: running on %s instead\n", reasons.c_str(), why.c_str());
      return system;
    }
    bool named = Set(system.variable);
    // A signal cut the question short: the process ends, with nothing to say.
    if (named && LayerEndRequested()) return LayerNullWindowSystem(false);
    if (named || !reasons.empty()) reasons += (reasons.empty() ? "" : ", and ") + why;
  }
  if (reasons.empty()) return LayerWindowSystemAt(count - 1);
  std::fprintf(stderr, "dralin: %s: nothing to show on\n", reasons.c_str());
  return LayerNullWindowSystem(false);
}

}  // namespace

void LayerWindowSystemForPreview() { previewAsked = true; }

const WindowSystem& LayerWindowSystem() {
  // The tests' no-server mode comes and goes between tests of one process;
  // the choice is made once, outside it.
  if (LayerTestNoServer()) return LayerNullWindowSystem(true);
  static const WindowSystem& chosen = Choose();
  return chosen;
}
