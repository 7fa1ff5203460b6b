// Which window system the layer runs on, chosen once, at the first call:
// Wayland when WAYLAND_DISPLAY names a compositor that offers layer-shell,
// else X11. DRALIN_WINDOW_SYSTEM=x11 or =wayland chooses; a preview (/p, /l)
// names an X window, so it is always X11.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "layer.h"
#include "test_controls.h"
#include "window_system.h"

namespace {

// The saver's command line asks for a preview: its switch is p or l.
bool PreviewAsked() {
  const char* line = LayerArguments();
  if (line == nullptr) return false;
  while (*line == ' ' || *line == '\t') ++line;
  if (*line == '/' || *line == '-') ++line;
  char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(*line)));
  return (letter == 'p' || letter == 'l') && !std::isalpha(static_cast<unsigned char>(line[1]));
}

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

const WindowSystem& Choose() {
  if (PreviewAsked() || LayerTestNoServer()) return LayerX11WindowSystem();
  if (const char* forced = std::getenv("DRALIN_WINDOW_SYSTEM"); forced != nullptr && forced[0] != '\0') {
    if (std::strcmp(forced, "x11") == 0) return LayerX11WindowSystem();
    if (std::strcmp(forced, "wayland") == 0) return LayerWaylandWindowSystem();
    std::fprintf(stderr, "dralin: DRALIN_WINDOW_SYSTEM=%s is neither x11 nor wayland: chosen as if unset\n", forced);
  }
  if (!Set("WAYLAND_DISPLAY")) return LayerX11WindowSystem();
  std::string why;
  if (LayerWaylandOffersLayerShell(why)) return LayerWaylandWindowSystem();
  // A signal cut the question short: the process ends, with nothing to say.
  if (LayerEndRequested()) return LayerNoWindowSystem();
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (Set("DISPLAY")) {
    std::fprintf(stderr, "dralin: the Wayland compositor %s %s: running on X11 (DISPLAY %s) instead\n", wayland,
                 why.c_str(), std::getenv("DISPLAY"));
    return LayerX11WindowSystem();
  }
  std::fprintf(stderr, "dralin: the Wayland compositor %s %s, and no X display is set (DISPLAY): nothing to show on\n",
               wayland, why.c_str());
  return LayerNoWindowSystem();
}

}  // namespace

const WindowSystem& LayerNoWindowSystem() {
  // Never connected: the Win32 side asks nothing else of it but its name.
  static const WindowSystem none = {
      .name = "window system's",
      .Connected = [] { return false; },
      .CreateWindow = [](const WindowRequest&, std::string&) { return 0ul; },
      .DestroyWindow = [](unsigned long) {},
      .WindowExists = [](unsigned long, std::string&) { return false; },
      .IsMapped = [](unsigned long) { return false; },
      .MapWindow = [](unsigned long, bool, bool) {},
      .UnmapWindow = [](unsigned long) {},
      .WindowRect = [](unsigned long, RECT&, std::string&) { return false; },
      .ForegroundWindow = [] { return 0ul; },
      .HasGlFormat = [] { return false; },
      .CreateGlContext = []() -> void* { return nullptr; },
      .MakeCurrent = [](unsigned long, void*) { return false; },
      .DeleteGlContext = [](void*) {},
      .SwapBuffers = [](unsigned long) { return false; },
      .SetCursor = [](bool) {},
      .CursorPos = [](POINT&) { return false; },
      .ClaimFullScreen = [] {},
      .SwitchMode = [](DWORD, DWORD) -> LONG { return DISP_CHANGE_FAILED; },
      .RestoreMode = []() -> LONG { return DISP_CHANGE_FAILED; },
      .HoldScreen = [](unsigned long) {},
      .ReleaseScreen = [] {},
      .PumpEvents = [] {},
      .CreateDialogWindow = [](unsigned long, const DialogPlacement&, int, int, const std::string&) { return 0ul; },
      .ShowDialogWindow = [](unsigned long) {},
      .CloseDialogWindow = [](unsigned long, unsigned long, bool) {},
      .ShowDialogImage = [](unsigned long, const std::uint32_t*, int, int, int) {},
      .FontDotsPerInch = [] { return 96.0; },
      .DialogScreenSize =
          [](unsigned long, int& width, int& height) {
            width = 0;
            height = 0;
          },
      .NextDialogEvent = [](DialogEvent&) { return false; },
      .WaitForDialogEvents = [](int) {},
  };
  return none;
}

const WindowSystem& LayerWindowSystem() {
  static const WindowSystem& chosen = Choose();
  return chosen;
}
