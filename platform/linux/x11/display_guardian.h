// The display guardian: a small watcher process, started before the first mode
// switch, that puts the saved mode back when this process ends without having
// done so itself (a signal, a crash, kill -9, a lost X connection).
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <string>
#include <vector>

// What one CRTC shows: the mode a switch replaced, to be put back.
struct CrtcSetting {
  RRCrtc crtc = 0;
  RRMode mode = 0;
  Rotation rotation = RR_Rotate_0;
  std::vector<RROutput> outputs;
};

// Sets the CRTC at the screen's origin to that setting.
bool LayerXApplyCrtcSetting(Display* d, const CrtcSetting& setting);

// Starts the watcher for that setting and returns once it stands, in a session
// of its own with none of this process's descriptors; false, with the reason
// in why, when it cannot be had.
bool LayerXStartDisplayGuardian(Display* d, const CrtcSetting& restore, std::string& why);
// Whether a watcher was started and has ended since (it is reaped here).
bool LayerXDisplayGuardianLost();
// The mode is back: the watcher ends without touching the display.
void LayerXDismissDisplayGuardian();
