// A private X server for the tests that need a display.
#pragma once

#include <string>

// Starts Xvfb on a free display number and points DISPLAY at it, with the
// caller's session left (LeaveCallersSession). Returns false (and says why on
// stderr) when no server could be started.
bool StartPrivateXvfb(const std::string& screen = "1024x768x24");
void StopPrivateXvfb();

// Unsets what would lead a program the test starts to the session the test
// was started from: its Wayland display, X authority, session bus, runtime
// folder and compositor's IPC (DISPLAY is the private server's, set or given by the
// test). ctest does the same for every test; this is for a test program run
// by hand.
void LeaveCallersSession();
