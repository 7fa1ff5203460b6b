// The Wayland window system: the table of its answers to the layer's calls.
#include "connection.h"

#include <cstdlib>

namespace {

// Where WAYLAND_DISPLAY names a compositor that offers layer-shell or xdg-shell.
bool Available(std::string& why) {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  // An empty value counts as unset, as Set in the chooser has it; the two must agree, since the
  // chooser leaves this reason out when the variable names no server and no earlier reason stands.
  if (name == nullptr || name[0] == '\0') {
    why = "no Wayland compositor is named (WAYLAND_DISPLAY)";
    return false;
  }
  std::string lacks;
  // A name alone proves nothing: the compositor must also offer a shell, or the chooser goes on to
  // the next system of its list.
  if (!LayerWlOffersShell(lacks)) {
    // lacks has to read on from the name, as the chooser puts the whole into one line of its own:
    // "dralin: the Wayland compositor wayland-0 ...: nothing to show on".
    why = std::string("the Wayland compositor ") + name + " " + lacks;
    return false;
  }
  why = std::string("Wayland (WAYLAND_DISPLAY ") + name + ")";
  return true;
}

}  // namespace

const WindowSystem& LayerWaylandWindowSystem() {
  // Static, because the chooser keeps a reference to the table for the rest of the process. The
  // entries must follow the order of WindowSystem's members, and a call left out would be a null
  // pointer.
  static const WindowSystem wayland = {
      .name = "Wayland",
      .choice = "wayland",
      .variable = "WAYLAND_DISPLAY",
      // A preview's window is an X window.
      .previews = false,
      .keepsWindows = false,
      .Available = Available,
      .Connected = LayerWlConnected,
      .CreateWindow = LayerWlCreateWindow,
      .DestroyWindow = LayerWlDestroyWindow,
      .WindowExists = LayerWlWindowExists,
      .IsMapped = LayerWlIsMapped,
      .MapWindow = LayerWlMapWindow,
      .UnmapWindow = LayerWlUnmapWindow,
      .WindowRect = LayerWlWindowRect,
      .ForegroundWindow = LayerWlForegroundWindow,
      .HasGlFormat = LayerWlHasGlFormat,
      .CreateGlContext = LayerWlCreateGlContext,
      .MakeCurrent = LayerWlMakeCurrent,
      .DeleteGlContext = LayerWlDeleteGlContext,
      .SwapBuffers = LayerWlSwapHeld,
      .SetCursor = LayerWlSetCursor,
      .CursorPos = LayerWlCursorPos,
      .ClaimFullScreen = LayerWlClaimFullScreen,
      .SwitchMode = LayerWlSwitchMode,
      .RestoreMode = LayerWlRestoreMode,
      .HoldScreen = LayerWlHoldScreen,
      .ReleaseScreen = LayerWlReleaseScreen,
      .PumpEvents = LayerWlPumpEvents,
      .CreateDialogWindow = LayerWlCreateDialogWindow,
      .ShowDialogWindow = LayerWlShowDialogWindow,
      .CloseDialogWindow = LayerWlCloseDialogWindow,
      .ShowDialogImage = LayerWlShowDialogImage,
      .FontDotsPerInch = LayerWlFontDotsPerInch,
      .DialogScreenSize = LayerWlDialogScreenSize,
      .NextDialogEvent = LayerWlNextDialogEvent,
      .WaitForDialogEvents = LayerWlWaitForDialogEvents,
  };
  return wayland;
}
