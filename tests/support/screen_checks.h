// What a full-screen run holds of an X server, seen from a connection of the
// test's own: the grabs, the mode of the output at the origin, the stacking of
// top-level windows and the pixels of the root.
#pragma once

#include <gtest/gtest.h>
// After gtest: Xlib's macros would break its templates.
#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <vector>

#include "find_window.h"

// Polls every 20 ms until the condition holds; false when ms passed first.
bool WaitUntil(int ms, const std::function<bool()>& condition);

// X errors on the test's own connection (a window that went away between two
// requests) are expected there and must not end the test process.
void TolerateXErrors();

// True when this connection could take both the keyboard and the pointer
// grab (it lets them go at once).
bool GrabsFree(Display* d);
// True when another client holds both: a grab of this connection's fails
// with AlreadyGrabbed for each.
bool GrabsHeldElsewhere(Display* d);

// The size of the mode of the output at the screen's origin, as "800x600";
// "none" when no output is there.
std::string OriginMode(Display* d);

// Turns on another output of X.Org's dummy driver right of the one at the
// origin, in the same mode, and widens the screen for it.
bool AddOutputToTheRight(Display* d, const std::string& output, std::string& why);

// The root's children, bottom first.
std::vector<Window> StackingOrder(Display* d);
// True when the two ids were made by the same client.
bool SameClient(Display* d, Window a, Window b);

// The whole root as the server holds it.
struct RootShot {
  int width = 0, height = 0;
  std::vector<unsigned long> pixels;  // top row first
};
RootShot ShootRoot(Display* d);
long CountPixel(const RootShot& shot, unsigned long pixel);
// As an RGB PNG; false when the file could not be written.
bool WritePng(Display* d, const RootShot& shot, const std::string& path);
// Gives the root that background colour and repaints it; returns its pixel.
unsigned long PaintRoot(Display* d, unsigned short red, unsigned short green, unsigned short blue);
