// The null window system: no server, nothing shown. It serves the tests'
// no-server mode, where windows live in the window table alone, and a process
// that found no window system to show on, where no window can be made. Every
// call has the answer of a display that is not there.
#include "../window_system_list.h"

namespace {

// Ids of its own, well away from 0, which means none.
unsigned long nextId = 0x100000;

// Top-level windows and popups only: a child needs another program's window.
unsigned long CreateKeptWindow(const WindowRequest& request, std::string&) {
  return request.kind == WindowKind::child ? 0 : nextId++;
}

unsigned long CreateNoWindow(const WindowRequest&, std::string&) { return 0; }

constexpr WindowSystem Table(bool keepsWindows) {
  return WindowSystem{
      .name = "window system's",
      .choice = nullptr,
      .variable = nullptr,
      .previews = false,
      .keepsWindows = keepsWindows,
      .Available = [](std::string&) { return true; },
      .Connected = [] { return false; },
      .CreateWindow = keepsWindows ? CreateKeptWindow : CreateNoWindow,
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
}

}  // namespace

const WindowSystem& LayerNullWindowSystem(bool keepsWindows) {
  static const WindowSystem keeping = Table(true), none = Table(false);
  return keepsWindows ? keeping : none;
}
