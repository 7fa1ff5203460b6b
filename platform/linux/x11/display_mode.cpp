// The display mode on XRandR, and what the screen saver holds while it runs:
// the grabs, and the cover of the whole desktop.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdio>
#include <string>
#include <vector>

#include "display_guardian.h"
#include "../process/clock.h"
#include "connection.h"

namespace {

// What a switch replaced, to be put back by ChangeDisplaySettingsA(NULL, 0).
bool saved = false;
CrtcSetting savedSetting;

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

// Why the X server refused a grab, as its answer says: only AlreadyGrabbed
// means another program holds it. (An Xwayland server refuses grabs its
// compositor does not allow, with its own answer.)
const char* Refusal(int status) {
  switch (status) {
    case AlreadyGrabbed: return "another program holds it";
    case GrabNotViewable: return "the saver's window is not viewable yet";
    case GrabFrozen: return "another program's grab has frozen it";
    case GrabInvalidTime: return "the X server refused it (invalid time)";
    default: return "the X server refused it";
  }
}

void TryGrabs(Display* d) {
  grabs.lastTry = LayerTickCount();
  int keyboard = GrabSuccess, pointer = GrabSuccess;
  if (!grabs.keyboard) {
    keyboard = XGrabKeyboard(d, grabs.window, True, GrabModeAsync, GrabModeAsync, CurrentTime);
    grabs.keyboard = keyboard == GrabSuccess;
  }
  if (!grabs.pointer) {
    pointer = XGrabPointer(d, grabs.window, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                           GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    grabs.pointer = pointer == GrabSuccess;
  }
  if ((!grabs.keyboard || !grabs.pointer) && !grabs.said) {
    grabs.said = true;
    // Said once; the grabs are tried again while the saver runs, and its
    // window's own input still ends it meanwhile.
    if (!grabs.keyboard)
      std::fprintf(stderr, "dralin: the keyboard is not grabbed yet: %s; tried again while the saver runs\n",
                   Refusal(keyboard));
    if (!grabs.pointer)
      std::fprintf(stderr, "dralin: the pointer is not grabbed yet: %s; tried again while the saver runs\n",
                   Refusal(pointer));
  }
}

LONG Restore(Display* d) {
  if (!saved) return DISP_CHANGE_SUCCESSFUL;
  bool ok = LayerXApplyCrtcSetting(d, savedSetting);
  saved = false;
  // Restored: the guardian has nothing left to do. Otherwise it tries at the end.
  if (ok) LayerXDismissDisplayGuardian();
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
          CrtcSetting current{resources->crtcs[c], crtc->mode, crtc->rotation,
                              std::vector<RROutput>(crtc->outputs, crtc->outputs + crtc->noutput)};
          if (info.id == crtc->mode) {
            result = DISP_CHANGE_SUCCESSFUL;
            break;
          }
          // Only with a guardian standing: whatever ends this process then,
          // the mode comes back. Without one the run goes on in the old mode.
          std::string why;
          if (!saved && !LayerXStartDisplayGuardian(d, current, why)) {
            std::fprintf(stderr, "dralin: cannot start the display guardian (%s); the display mode is not switched\n",
                         why.c_str());
            result = DISP_CHANGE_FAILED;
            break;
          }
          CrtcSetting wanted = current;
          wanted.mode = info.id;
          if (LayerXApplyCrtcSetting(d, wanted)) {
            if (!saved) {
              saved = true;
              savedSetting = current;
            }
            result = DISP_CHANGE_SUCCESSFUL;
          } else {
            if (!saved) LayerXDismissDisplayGuardian();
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

void LayerXRetryGrabs() {
  Display* d = LayerXDisplay();
  if (d == nullptr || grabs.window == 0 || (grabs.keyboard && grabs.pointer)) return;
  if (LayerTickCount() - grabs.lastTry < grabRetryMs) return;
  TryGrabs(d);
  XFlush(d);
}

void LayerXWatchDisplayGuardian() {
  Display* d = LayerXDisplay();
  if (d == nullptr || !saved || LayerTickCount() - lastGuardianCheck < guardianCheckMs) return;
  lastGuardianCheck = LayerTickCount();
  if (!LayerXDisplayGuardianLost()) return;
  std::string why;
  if (LayerXStartDisplayGuardian(d, savedSetting, why)) {
    std::fprintf(stderr, "dralin: the display guardian ended; a new one was started\n");
    return;
  }
  // No watcher for the mode: it goes back now, and the run goes on without it.
  std::fprintf(stderr,
               "dralin: the display guardian ended and no new one can be started (%s); the display mode is put back\n",
               why.c_str());
  Restore(d);
}

bool LayerXHoldsKeyboardGrab() { return grabs.window != 0 && grabs.keyboard; }

void LayerXTakeGrabsAgain() {
  if (grabs.window == 0) return;
  grabs.keyboard = grabs.pointer = false;
  TryGrabs(LayerXDisplay());
}

LONG LayerXSwitchMode(DWORD width, DWORD height) { return Switch(LayerXDisplay(), width, height); }

LONG LayerXRestoreMode() { return Restore(LayerXDisplay()); }

void LayerXHoldScreen(unsigned long fullScreenWindow) {
  Display* d = LayerXDisplay();
  // No other program takes input, and nothing of the desktop shows.
  grabs = Grabs{};
  grabs.window = fullScreenWindow;
  if (grabs.window != 0) {
    LayerXShowCover(grabs.window);
    TryGrabs(d);
  }
  XSync(d, False);
}

void LayerXReleaseScreen() {
  Display* d = LayerXDisplay();
  XUngrabKeyboard(d, CurrentTime);
  XUngrabPointer(d, CurrentTime);
  grabs = Grabs{};
  LayerXHideCover();
  XSync(d, False);
}
