// A private X server for the tests that need a display.
#pragma once

#include <string>

// Starts Xvfb on a free display number and points DISPLAY at it. Returns false
// (and says why on stderr) when no server could be started.
bool StartPrivateXvfb(const std::string& screen = "1024x768x24");
void StopPrivateXvfb();
