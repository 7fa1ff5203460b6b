// The X11 window system: the table of its answers to the layer's calls.
#include "connection.h"

const WindowSystem& LayerX11WindowSystem() {
  static const WindowSystem x11 = {
      .name = "X",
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
