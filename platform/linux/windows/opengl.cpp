// Pixel formats, wgl* contexts and SwapBuffers, over the window system's
// OpenGL. Every window of ours already has its one double-buffered RGBA
// format, so there is one pixel format: 1.
#include "../layer.h"
#include "../test_controls.h"
#include "../window_system.h"

namespace {

// A device context is the window's handle itself (GetDC), so it is cast back and looked up. A
// null, unknown or destroyed window gives 0, which the callers take as no drawable.
unsigned long DrawableOf(HDC deviceContext) {
  HWND window = reinterpret_cast<HWND>(deviceContext);
  return LayerFindWindow(window) != nullptr ? LayerWindowId(window) : 0;
}

}  // namespace

// Gives 1 or, on failure, 0. Both needed flags must be set: PFD_SUPPORT_OPENGL alone gives 0. The
// colour depth is only traced and does not affect the choice.
int WINAPI ChoosePixelFormat(HDC deviceContext, const PIXELFORMATDESCRIPTOR* descriptor) {
  const DWORD needed = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
  const WindowSystem& system = LayerWindowSystem();
  int format = 0;
  if (DrawableOf(deviceContext) != 0 && descriptor != nullptr && (descriptor->dwFlags & needed) == needed &&
      descriptor->iPixelType == PFD_TYPE_RGBA && system.HasGlFormat() && !LayerTestFails("ChoosePixelFormat"))
    format = 1;
  LayerTrace("ChoosePixelFormat(%lu, flags %#x, type %u, colour %u) = %d", DrawableOf(deviceContext),
             descriptor != nullptr ? descriptor->dwFlags : 0, descriptor != nullptr ? descriptor->iPixelType : 0,
             descriptor != nullptr ? descriptor->cColorBits : 0, format);
  return format;
}

// There is nothing to apply, so this only checks the window and the number, and may be repeated on
// the same window.
BOOL WINAPI SetPixelFormat(HDC deviceContext, int format, const PIXELFORMATDESCRIPTOR*) {
  BOOL ok = DrawableOf(deviceContext) != 0 && format == 1 && !LayerTestFails("SetPixelFormat") ? TRUE : FALSE;
  LayerTrace("SetPixelFormat(%lu, %d) = %d", DrawableOf(deviceContext), format, ok);
  return ok;
}

// The window only has to exist: CreateGlContext is not told which it is, and the two first meet in
// wglMakeCurrent.
HGLRC WINAPI wglCreateContext(HDC deviceContext) {
  void* context = nullptr;
  const WindowSystem& system = LayerWindowSystem();
  if (DrawableOf(deviceContext) != 0 && system.HasGlFormat() && !LayerTestFails("wglCreateContext"))
    context = system.CreateGlContext();
  LayerTrace("wglCreateContext(%lu) = %#lx", DrawableOf(deviceContext), HandleNumber(context));
  return static_cast<HGLRC>(context);
}

BOOL WINAPI wglMakeCurrent(HDC deviceContext, HGLRC context) {
  const WindowSystem& system = LayerWindowSystem();
  BOOL ok = FALSE;
  if (system.Connected()) {
    // Letting go of the current context ignores the device context, so it works even after the
    // window is destroyed. The test failure is not consulted on this path.
    if (context == nullptr) {
      ok = system.MakeCurrent(0, nullptr) ? TRUE : FALSE;
    } else if (DrawableOf(deviceContext) != 0 && !LayerTestFails("wglMakeCurrent")) {
      ok = system.MakeCurrent(DrawableOf(deviceContext), context) ? TRUE : FALSE;
    }
  }
  LayerTrace("wglMakeCurrent(%lu, %#lx) = %d", DrawableOf(deviceContext), HandleNumber(context), ok);
  return ok;
}

// TRUE means that the request was passed on, as DeleteGlContext reports nothing back here. A null
// context or no connection gives FALSE.
BOOL WINAPI wglDeleteContext(HGLRC context) {
  const WindowSystem& system = LayerWindowSystem();
  BOOL ok = FALSE;
  if (system.Connected() && context != nullptr) {
    system.DeleteGlContext(context);
    ok = TRUE;
  }
  LayerTrace("wglDeleteContext(%#lx) = %d", HandleNumber(context), ok);
  return ok;
}

// The result depends only on the window being in the table: with no connection nothing is swapped
// and it is still TRUE. What the window system's swap returns goes to the test hook alone.
BOOL WINAPI SwapBuffers(HDC deviceContext) {
  unsigned long drawable = DrawableOf(deviceContext);
  const WindowSystem& system = LayerWindowSystem();
  if (drawable != 0 && system.Connected()) {
    LayerTestBeforeSwap(drawable);
    LayerTestAfterSwap(system.SwapBuffers(drawable));
  }
  LayerTrace("SwapBuffers(%lu) = %d", drawable, drawable != 0 ? 1 : 0);
  return drawable != 0 ? TRUE : FALSE;
}
