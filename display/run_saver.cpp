/*
 * Takes one saver run from window class to teardown, either as an 800 by 600 popup or as a child
 * filling the preview's parent. The order is fixed: display mode, window, pixel format, OpenGL
 * context, scene, timer, then the frame loop, which holds control until the run ends. A step that
 * fails undoes what earlier steps changed in the system and returns without drawing. The window
 * handle is global, while the device and rendering contexts stay local to the run.
 */
#include "run_saver.h"

#include "../host/run_mode.h"
#include "../host/window_proc.h"
#include "../scene/font.h"
#include "../scene/music.h"
#include "../scene/scene.h"
#include "frame_loop.h"
#include "frame_timer.h"

HWND saverWindow = nullptr;

namespace {

void ShowError(const char* text) { MessageBoxA(nullptr, text, "Error", MB_OK); }

void RestoreDisplayMode() { ChangeDisplaySettingsA(nullptr, 0); }

void SetScreenSaverRunning(BOOL running) {
  BOOL previous = FALSE;
  // The call hands back the old state through previous, which nothing here uses.
  SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, static_cast<UINT>(running), &previous, 0);
}

// A set-up step failed: said in a window, then the full-screen run gives back
// the display mode and the screen-saver-running flag. The window and its
// device context are left to the end of the process, which follows.
void EndSetUp(const char* failure, bool fullScreen) {
  ShowError(failure);
  if (fullScreen) {
    RestoreDisplayMode();
    SetScreenSaverRunning(FALSE);
  }
}

}  // namespace

// Returns nothing, so a caller cannot tell a failed set-up from a finished run. The parent matters
// only outside ModeSaver.
void RunSaver(HWND parent, int showCommand) {
  bool fullScreen = runMode == ModeSaver;

  WNDCLASSA windowClass = {};
  // CS_OWNDC gives the window one device context for life, so the pixel format and the OpenGL
  // context stay tied to it across frames.
  windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_OWNDC;
  windowClass.lpfnWndProc = SaverWindowProc;
  windowClass.hInstance = moduleInstance;
  windowClass.lpszClassName = "OpenGL";
  if (RegisterClassA(&windowClass) == 0) {
    ShowError("RegisterClass() failed:  Cannot register window class.");
    return;
  }

  int width = 800, height = 600;
  DWORD style = WS_POPUP | WS_VISIBLE;
  if (fullScreen) {
    DEVMODEA mode = {};
    mode.dmSize = sizeof mode;
    mode.dmBitsPerPel = 16;
    mode.dmPelsWidth = 800;
    mode.dmPelsHeight = 600;
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    // CDS_FULLSCREEN makes the change temporary, so RestoreDisplayMode can return to the
    // registry's settings.
    ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN);
    parent = nullptr;
  } else {
    RECT rect = {0, 0, 0, 0};
    GetWindowRect(parent, &rect);
    // Only the size counts, since a child is placed relative to its parent: edges at 100 and 252
    // give a width of 152, placed at 0, 0.
    width = rect.right - rect.left;
    height = rect.bottom - rect.top;
    style = WS_CHILD | WS_VISIBLE;
  }

  saverWindow =
      CreateWindowExA(0, "OpenGL", "SaverWindow", style, 0, 0, width, height, parent, nullptr, moduleInstance, nullptr);
  if (saverWindow == nullptr) {
    // The running flag is not set yet, so only the display mode has to be given back.
    if (fullScreen) RestoreDisplayMode();
    return;
  }
  if (fullScreen) SetScreenSaverRunning(TRUE);

  HDC deviceContext = GetDC(saverWindow);
  PIXELFORMATDESCRIPTOR request = {};
  request.nSize = sizeof request;
  request.nVersion = 1;
  request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  request.iPixelType = PFD_TYPE_RGBA;
  request.cColorBits = 16;
  request.iLayerType = PFD_MAIN_PLANE;
  int format = ChoosePixelFormat(deviceContext, &request);
  const char* failure = nullptr;
  if (format == 0) {
    failure = "ChoosePixelFormat() failed:  Cannot find a suitable pixel format.";
  } else if (!SetPixelFormat(deviceContext, format, &request)) {
    failure = "SetPixelFormat() failed:  Cannot set format specified.";
  }
  if (failure != nullptr) {
    EndSetUp(failure, fullScreen);
    return;
  }
  // Without a current context the scene's first OpenGL call would crash: the
  // run ends here as after the pixel format failures.
  HGLRC renderingContext = wglCreateContext(deviceContext);
  if (renderingContext == nullptr) {
    failure = "wglCreateContext() failed:  Cannot create a rendering context.";
  } else if (!wglMakeCurrent(deviceContext, renderingContext)) {
    failure = "wglMakeCurrent() failed:  Cannot activate the rendering context.";
  }
  if (failure != nullptr) {
    if (renderingContext != nullptr) wglDeleteContext(renderingContext);
    EndSetUp(failure, fullScreen);
    return;
  }

  InitScene(width, height);
  ShowWindow(saverWindow, showCommand);
  // Started after InitScene, so the time spent on loading does not count as elapsed frame time.
  StartFrameTimer();
  RunFrameLoop(deviceContext);

  RestoreDisplayMode();
  // Comes before the context is released, because display lists can only be deleted while their
  // context is current.
  DeleteGlyphLists();
  wglMakeCurrent(nullptr, nullptr);
  ReleaseDC(saverWindow, deviceContext);
  wglDeleteContext(renderingContext);
  StopMusic();
  if (fullScreen) SetScreenSaverRunning(FALSE);
}
