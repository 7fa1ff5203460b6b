// The Wayland window system: the table of its answers to the layer's calls.
#include "connection.h"

const WindowSystem& LayerWaylandWindowSystem() {
  static const WindowSystem wayland = {
      .name = "Wayland",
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
