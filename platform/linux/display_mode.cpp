// The display mode on XRandR, and the screen-saver-running flag as grabs.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <vector>

#include "layer.h"

namespace {

// What a switch replaced, to be put back by ChangeDisplaySettingsA(NULL, 0).
struct SavedMode {
  // While this is false the other fields mean nothing, and Restore reports success without asking
  // the server for anything.
  bool saved = false;
  RRCrtc crtc = 0;
  RRMode mode = 0;
  Rotation rotation = RR_Rotate_0;
  // A copy, since the array XRandR gave goes with XRRFreeCrtcInfo, while this has to last until
  // Restore.
  std::vector<RROutput> outputs;
};
SavedMode saved;

bool screenSaverRunning = false;

// The position is fixed at 0,0, which suits both callers: Switch picks a CRTC already there, and
// Restore puts back that same CRTC.
bool SetCrtc(Display* d, XRRScreenResources* resources, RRCrtc crtc, RRMode mode, Rotation rotation,
             std::vector<RROutput>& outputs) {
  return XRRSetCrtcConfig(d, resources, crtc, CurrentTime, 0, 0, mode, rotation, outputs.data(),
                          static_cast<int>(outputs.size())) == RRSetConfigSuccess;
}

LONG Restore(Display* d) {
  if (!saved.saved) return DISP_CHANGE_SUCCESSFUL;
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(d, DefaultRootWindow(d));
  bool ok = resources != nullptr && SetCrtc(d, resources, saved.crtc, saved.mode, saved.rotation, saved.outputs);
  if (resources != nullptr) XRRFreeScreenResources(resources);
  // Cleared whether or not the server took the mode back, so a second NULL call finds nothing to
  // restore and a later switch records afresh.
  saved = SavedMode{};
  XSync(d, False);
  return ok ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
}

// The output at the screen's origin switches to a mode of the asked size.
LONG Switch(Display* d, DWORD width, DWORD height) {
  int eventBase = 0, errorBase = 0;
  if (!XRRQueryExtension(d, &eventBase, &errorBase)) return DISP_CHANGE_BADMODE;
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(d, DefaultRootWindow(d));
  if (resources == nullptr) return DISP_CHANGE_FAILED;
  // DISP_CHANGE_BADMODE doubles as "still searching": the CRTC and output-mode loops run only
  // while it stands, so any other result ends both.
  LONG result = DISP_CHANGE_BADMODE;
  for (int c = 0; c < resources->ncrtc && result == DISP_CHANGE_BADMODE; ++c) {
    XRRCrtcInfo* crtc = XRRGetCrtcInfo(d, resources, resources->crtcs[c]);
    if (crtc == nullptr) continue;
    // A CRTC without a mode or an output is switched off. Only the first output's modes are
    // searched, but all the CRTC's outputs are passed on with the new mode.
    if (crtc->mode != 0 && crtc->x == 0 && crtc->y == 0 && crtc->noutput > 0) {
      XRROutputInfo* output = XRRGetOutputInfo(d, resources, crtc->outputs[0]);
      for (int m = 0; output != nullptr && m < output->nmode && result == DISP_CHANGE_BADMODE; ++m) {
        // The output lists only mode ids; their sizes are in the resources, so each id is looked
        // up here. Where several modes share the size, the first in the output's order is taken.
        for (int i = 0; i < resources->nmode; ++i) {
          const XRRModeInfo& info = resources->modes[i];
          if (info.id != output->modes[m] || info.width != width || info.height != height) continue;
          std::vector<RROutput> outputs(crtc->outputs, crtc->outputs + crtc->noutput);
          // Already the current mode: nothing is set or saved, so a later restore has nothing to
          // undo.
          if (info.id == crtc->mode) {
            result = DISP_CHANGE_SUCCESSFUL;
          } else if (SetCrtc(d, resources, resources->crtcs[c], info.id, crtc->rotation, outputs)) {
            // Only the first switch is recorded. Going from 1920x1080 to 800x600 and then to
            // 640x480 still restores 1920x1080. The CRTC info was read before the switch, so its
            // mode is the old one.
            if (!saved.saved) saved = SavedMode{true, resources->crtcs[c], crtc->mode, crtc->rotation, outputs};
            result = DISP_CHANGE_SUCCESSFUL;
          } else {
            // A refusal ends the search; another mode of the same size is not tried.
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

}  // namespace

LONG WINAPI ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags) {
  LONG result = DISP_CHANGE_FAILED;
  Display* d = LayerDisplay();
  if (d != nullptr) {
    if (mode == nullptr) {
      result = Restore(d);
    } else if ((mode->dmFields & (DM_PELSWIDTH | DM_PELSHEIGHT)) == (DM_PELSWIDTH | DM_PELSHEIGHT)) {
      // Bits per pixel cannot change under X; the size is what can.
      result = Switch(d, mode->dmPelsWidth, mode->dmPelsHeight);
    } else {
      // Without both size fields there is nothing to switch, and the request counts as met.
      result = DISP_CHANGE_SUCCESSFUL;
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
    // The old flag has to be handed out before the next line overwrites it.
    if (pvParam != nullptr) *static_cast<BOOL*>(pvParam) = screenSaverRunning ? TRUE : FALSE;
    screenSaverRunning = uiParam != 0;
    ok = TRUE;
    if (d != nullptr) {
      if (screenSaverRunning) {
        // No other program takes input while the full-screen saver runs.
        for (HWND window : LayerWindows()) {
          LayerWindow* ours = LayerFindWindow(window);
          // The grabs go to the first top-level window in the list, and the loop stops there.
          if (ours == nullptr || !ours->topLevel) continue;
          Window id = LayerWindowId(window);
          // With owner events True, keys for our own windows still reach them as usual; the
          // asynchronous modes keep input from freezing during the grab.
          XGrabKeyboard(d, id, True, GrabModeAsync, GrabModeAsync, CurrentTime);
          XGrabPointer(d, id, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                       GrabModeAsync, None, None, CurrentTime);
          break;
        }
      } else {
        XUngrabKeyboard(d, CurrentTime);
        XUngrabPointer(d, CurrentTime);
      }
      XSync(d, False);
    }
  }
  LayerTrace("SystemParametersInfoA(%#x, %u, ..., %u) = %d", action, uiParam, winIni, ok);
  return ok;
}
