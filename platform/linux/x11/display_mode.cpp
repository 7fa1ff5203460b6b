// The display mode on XRandR, and the screen-saver-running flag: grabs and the
// cover of the whole desktop.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdio>
#include <string>
#include <vector>

#include "display_guardian.h"
#include "../layer.h"
#include "connection.h"

namespace {

// What a switch replaced, to be put back by ChangeDisplaySettingsA(NULL, 0).
bool saved = false;
LayerCrtcSetting savedSetting;

bool screenSaverRunning = false;

// The grabs of the full-screen window: another program may hold them at the
// start; they are taken as soon as it lets go, and kept for the whole run.
struct Grabs {
  Window window = 0;
  bool keyboard = false, pointer = false;
  DWORD lastTry = 0;
  bool said = false;
};
Grabs grabs;

// How often a grab another program holds is tried again.
const DWORD grabRetryMs = 250;

// How often the pump looks whether the guardian still stands.
const DWORD guardianCheckMs = 250;
DWORD lastGuardianCheck = 0;

void TryGrabs(Display* d) {
  grabs.lastTry = LayerTickCount();
  if (!grabs.keyboard)
    grabs.keyboard = XGrabKeyboard(d, grabs.window, True, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
  if (!grabs.pointer)
    grabs.pointer = XGrabPointer(d, grabs.window, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                 GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
  if ((!grabs.keyboard || !grabs.pointer) && !grabs.said) {
    grabs.said = true;
    std::fprintf(stderr,
                 "dralin: another program holds the keyboard or the pointer; the saver takes them when it lets go\n");
  }
}

LONG Restore(Display* d) {
  if (!saved) return DISP_CHANGE_SUCCESSFUL;
  bool ok = LayerApplyCrtcSetting(d, savedSetting);
  saved = false;
  // Restored: the guardian has nothing left to do. Otherwise it tries at the end.
  if (ok) LayerDismissDisplayGuardian();
  return ok ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
}

// The output at the screen's origin switches to a mode of the asked size.
LONG Switch(Display* d, DWORD width, DWORD height) {
  int eventBase = 0, errorBase = 0;
  if (!XRRQueryExtension(d, &eventBase, &errorBase)) return DISP_CHANGE_BADMODE;
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(d, DefaultRootWindow(d));
  if (resources == nullptr) return DISP_CHANGE_FAILED;
  LONG result = DISP_CHANGE_BADMODE;
  for (int c = 0; c < resources->ncrtc && result == DISP_CHANGE_BADMODE; ++c) {
    XRRCrtcInfo* crtc = XRRGetCrtcInfo(d, resources, resources->crtcs[c]);
    if (crtc == nullptr) continue;
    if (crtc->mode != 0 && crtc->x == 0 && crtc->y == 0 && crtc->noutput > 0) {
      XRROutputInfo* output = XRRGetOutputInfo(d, resources, crtc->outputs[0]);
      for (int m = 0; output != nullptr && m < output->nmode && result == DISP_CHANGE_BADMODE; ++m) {
        for (int i = 0; i < resources->nmode; ++i) {
          const XRRModeInfo& info = resources->modes[i];
          if (info.id != output->modes[m] || info.width != width || info.height != height) continue;
          LayerCrtcSetting current{resources->crtcs[c], crtc->mode, crtc->rotation,
                                   std::vector<RROutput>(crtc->outputs, crtc->outputs + crtc->noutput)};
          if (info.id == crtc->mode) {
            result = DISP_CHANGE_SUCCESSFUL;
            break;
          }
          // Only with a guardian standing: whatever ends this process then,
          // the mode comes back. Without one the run goes on in the old mode.
          std::string why;
          if (!saved && !LayerStartDisplayGuardian(d, current, why)) {
            std::fprintf(stderr, "dralin: cannot start the display guardian (%s); the display mode is not switched\n",
                         why.c_str());
            result = DISP_CHANGE_FAILED;
            break;
          }
          LayerCrtcSetting wanted = current;
          wanted.mode = info.id;
          if (LayerApplyCrtcSetting(d, wanted)) {
            if (!saved) {
              saved = true;
              savedSetting = current;
            }
            result = DISP_CHANGE_SUCCESSFUL;
          } else {
            if (!saved) LayerDismissDisplayGuardian();
            result = DISP_CHANGE_FAILED;
          }
          break;
        }
      }
      if (output != nullptr) XRRFreeOutputInfo(output);
    }
    XRRFreeCrtcInfo(crtc);
  }
  XRRFreeScreenResources(resources);
  XSync(d, False);
  return result;
}

// The full-screen window: our first top-level window.
Window FullScreenWindow() {
  for (HWND window : LayerWindows()) {
    LayerWindow* ours = LayerFindWindow(window);
    if (ours != nullptr && ours->topLevel) return LayerWindowId(window);
  }
  return 0;
}

}  // namespace

void LayerRetryGrabs() {
  Display* d = LayerDisplay();
  if (d == nullptr || !screenSaverRunning || grabs.window == 0 || (grabs.keyboard && grabs.pointer)) return;
  if (LayerTickCount() - grabs.lastTry < grabRetryMs) return;
  TryGrabs(d);
  XFlush(d);
}

void LayerWatchDisplayGuardian() {
  Display* d = LayerDisplay();
  if (d == nullptr || !saved || LayerTickCount() - lastGuardianCheck < guardianCheckMs) return;
  lastGuardianCheck = LayerTickCount();
  if (!LayerDisplayGuardianLost()) return;
  std::string why;
  if (LayerStartDisplayGuardian(d, savedSetting, why)) {
    std::fprintf(stderr, "dralin: the display guardian ended; a new one was started\n");
    return;
  }
  // No watcher for the mode: it goes back now, and the run goes on without it.
  std::fprintf(stderr,
               "dralin: the display guardian ended and no new one can be started (%s); the display mode is put back\n",
               why.c_str());
  Restore(d);
}

bool LayerHoldsKeyboardGrab() { return screenSaverRunning && grabs.keyboard; }

LONG WINAPI ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags) {
  LONG result = DISP_CHANGE_FAILED;
  Display* d = LayerDisplay();
  if (d != nullptr) {
    if (mode == nullptr) {
      result = Restore(d);
    } else {
      // One full-screen saver per display: a second one ends here, at once.
      if ((flags & CDS_FULLSCREEN) != 0) LayerClaimFullScreen();
      if ((mode->dmFields & (DM_PELSWIDTH | DM_PELSHEIGHT)) == (DM_PELSWIDTH | DM_PELSHEIGHT)) {
        // Bits per pixel cannot change under X; the size is what can.
        result = Switch(d, mode->dmPelsWidth, mode->dmPelsHeight);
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
  Display* d = LayerDisplay();
  if (action == SPI_SETSCREENSAVERRUNNING) {
    if (pvParam != nullptr) *static_cast<BOOL*>(pvParam) = screenSaverRunning ? TRUE : FALSE;
    screenSaverRunning = uiParam != 0;
    ok = TRUE;
    if (d != nullptr) {
      if (screenSaverRunning) {
        // No other program takes input, and nothing of the desktop shows.
        grabs = Grabs{};
        grabs.window = FullScreenWindow();
        if (grabs.window != 0) {
          LayerShowCover(grabs.window);
          TryGrabs(d);
        }
      } else {
        XUngrabKeyboard(d, CurrentTime);
        XUngrabPointer(d, CurrentTime);
        grabs = Grabs{};
        LayerHideCover();
      }
      XSync(d, False);
    }
  }
  LayerTrace("SystemParametersInfoA(%#x, %u, ..., %u) = %d", action, uiParam, winIni, ok);
  return ok;
}
