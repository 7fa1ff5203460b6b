// A window of the probe's own with an OpenGL context current on it, made
// through the same platform calls as the saver's, on both builds.
#pragma once

#include "../../platform/win32.h"

// The window's device context, or null when no window or format could be had.
inline HDC OpenProbeWindow(const char* className, int width, int height) {
  WNDCLASSA windowClass = {};
  windowClass.style = CS_OWNDC;
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = className;
  RegisterClassA(&windowClass);
  HWND window = CreateWindowExA(0, className, className, WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                                windowClass.hInstance, nullptr);
  if (window == nullptr) return nullptr;
  HDC deviceContext = GetDC(window);
  PIXELFORMATDESCRIPTOR request = {};
  request.nSize = sizeof request;
  request.nVersion = 1;
  request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  request.iPixelType = PFD_TYPE_RGBA;
  request.cColorBits = 16;
  int format = ChoosePixelFormat(deviceContext, &request);
  if (format == 0 || !SetPixelFormat(deviceContext, format, &request)) return nullptr;
  wglMakeCurrent(deviceContext, wglCreateContext(deviceContext));
  return deviceContext;
}
