// The X11 window system: the table of its answers to the layer's calls.
#include "connection.h"

#include <cstdlib>

namespace {

// Where DISPLAY is set; whether it opens, the connection says when it is made.
bool Available(std::string& why) {
  const char* display = std::getenv("DISPLAY");
  // Unset and empty count alike. The null test has to come first, since display[0] would otherwise
  // read through a null pointer.
  if (display == nullptr || display[0] == '\0') {
    why = "no X display is set (DISPLAY)";
    return false;
  }
  // The string is filled on success too, so the caller gets a text either way: with DISPLAY set to
  // ":0" it reads "X11 (DISPLAY :0)". Nothing is opened here.
  why = std::string("X11 (DISPLAY ") + display + ")";
  return true;
}

}  // namespace

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference.
const WindowSystem& LayerX11WindowSystem() {
  // C++ wants designators in the order in which WindowSystem declares its members, so a new entry
  // belongs at the matching place, not simply at the end.
  static const WindowSystem x11 = {
      .name = "X",
      .choice = "x11",
      .variable = "DISPLAY",
      .previews = true,
      .keepsWindows = false,
      .Available = Available,
      .Connected = LayerXConnected,
      .CreateWindow = LayerXCreateWindow,
      .DestroyWindow = LayerXDestroyWindow,
      .WindowExists = LayerXWindowExists,
      .IsMapped = LayerXIsMapped,
      .MapWindow = LayerXMapWindow,
      .UnmapWindow = LayerXUnmapWindow,
      .WindowRect = LayerXWindowRect,
      .ForegroundWindow = LayerXForegroundWindow,
      .HasGlFormat = LayerXHasGlFormat,
      .CreateGlContext = LayerXCreateGlContext,
      .MakeCurrent = LayerXMakeCurrent,
      .DeleteGlContext = LayerXDeleteGlContext,
      .SwapBuffers = LayerXSwapBuffers,
      .SetCursor = LayerXSetCursor,
      .CursorPos = LayerXCursorPos,
      .ClaimFullScreen = LayerXClaimFullScreen,
      .SwitchMode = LayerXSwitchMode,
      .RestoreMode = LayerXRestoreMode,
      .HoldScreen = LayerXHoldScreen,
      .ReleaseScreen = LayerXReleaseScreen,
      .PumpEvents = LayerXPumpEvents,
      .CreateDialogWindow = LayerXCreateDialogWindow,
      .ShowDialogWindow = LayerXShowDialogWindow,
      .CloseDialogWindow = LayerXCloseDialogWindow,
      .ShowDialogImage = LayerXShowDialogImage,
      .FontDotsPerInch = LayerXFontDotsPerInch,
      .DialogScreenSize = LayerXDialogScreenSize,
      .NextDialogEvent = LayerXNextDialogEvent,
      .WaitForDialogEvents = LayerXWaitForDialogEvents,
  };
  return x11;
}
