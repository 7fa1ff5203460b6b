// ChangeDisplaySettingsA and the screen-saver-running flag of
// SystemParametersInfoA, over the window system's temporary full-screen mode
// and its hold on the screen (the cover and the grabs).
#include "../layer.h"
#include "../window_system.h"

namespace {

bool screenSaverRunning = false;

// The full-screen window: our first top-level window.
unsigned long FullScreenWindow() {
  for (HWND window : LayerWindows()) {
    LayerWindow* ours = LayerFindWindow(window);
    if (ours != nullptr && ours->topLevel) return LayerWindowId(window);
  }
  return 0;
}

}  // namespace

LONG WINAPI ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags) {
  LONG result = DISP_CHANGE_FAILED;
  const WindowSystem& system = LayerWindowSystem();
  if (system.Connected()) {
    if (mode == nullptr) {
      result = system.RestoreMode();
    } else {
      // One full-screen saver per display: a second one ends here, at once.
      if ((flags & CDS_FULLSCREEN) != 0) system.ClaimFullScreen();
      if ((mode->dmFields & (DM_PELSWIDTH | DM_PELSHEIGHT)) == (DM_PELSWIDTH | DM_PELSHEIGHT)) {
        // Bits per pixel cannot change; the size is what can.
        result = system.SwitchMode(mode->dmPelsWidth, mode->dmPelsHeight);
      } else {
        result = DISP_CHANGE_SUCCESSFUL;
      }
    }
  }
  if (mode != nullptr) {
    LayerTrace("ChangeDisplaySettingsA(%ux%ux%u, fields %#x, %#x) = %d", mode->dmPelsWidth, mode->dmPelsHeight,
               mode->dmBitsPerPel, mode->dmFields, flags, result);
  } else {
    LayerTrace("ChangeDisplaySettingsA(NULL, %#x) = %d", flags, result);
  }
  return result;
}

BOOL WINAPI SystemParametersInfoA(UINT action, UINT uiParam, LPVOID pvParam, UINT winIni) {
  BOOL ok = FALSE;
  const WindowSystem& system = LayerWindowSystem();
  if (action == SPI_SETSCREENSAVERRUNNING) {
    if (pvParam != nullptr) *static_cast<BOOL*>(pvParam) = screenSaverRunning ? TRUE : FALSE;
    screenSaverRunning = uiParam != 0;
    ok = TRUE;
    if (system.Connected()) {
      if (screenSaverRunning)
        system.HoldScreen(FullScreenWindow());
      else
        system.ReleaseScreen();
    }
  }
  LayerTrace("SystemParametersInfoA(%#x, %u, ..., %u) = %d", action, uiParam, winIni, ok);
  return ok;
}
