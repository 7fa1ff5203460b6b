// Pixel formats and rendering contexts on GLX. Every window of ours already
// has the one double-buffered RGBA visual, so there is one format: 1.
#include <GL/glx.h>
#include <dlfcn.h>
#include <sys/resource.h>

#include <cstdio>
#include <string>

#include "../layer.h"
#include "../test_controls.h"

namespace {

Window DrawableOf(HDC deviceContext) {
  HWND window = reinterpret_cast<HWND>(deviceContext);
  return LayerFindWindow(window) != nullptr ? LayerWindowId(window) : 0;
}

// What is known of why Mesa made no context. Its driver is a library loaded
// only now; when the loader's words are gone (Mesa prints its own), a limit on
// the address space is the usual reason a 30 MB driver does not map.
std::string ContextFailureNote() {
  if (const char* loader = dlerror()) return std::string(": ") + loader;
  rlimit space = {};
  if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY)
    return " (this process may map only " + std::to_string(space.rlim_cur >> 20) +
           " MiB, ulimit -v; the OpenGL driver may not fit)";
  return "";
}

}  // namespace

int WINAPI ChoosePixelFormat(HDC deviceContext, const PIXELFORMATDESCRIPTOR* descriptor) {
  const DWORD needed = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
  int format = 0;
  if (DrawableOf(deviceContext) != 0 && descriptor != nullptr && (descriptor->dwFlags & needed) == needed &&
      descriptor->iPixelType == PFD_TYPE_RGBA && LayerGlVisual() != nullptr && !LayerTestFails("ChoosePixelFormat"))
    format = 1;
  LayerTrace("ChoosePixelFormat(%lu, flags %#x, type %u, colour %u) = %d", DrawableOf(deviceContext),
             descriptor != nullptr ? descriptor->dwFlags : 0, descriptor != nullptr ? descriptor->iPixelType : 0,
             descriptor != nullptr ? descriptor->cColorBits : 0, format);
  return format;
}

BOOL WINAPI SetPixelFormat(HDC deviceContext, int format, const PIXELFORMATDESCRIPTOR*) {
  BOOL ok = DrawableOf(deviceContext) != 0 && format == 1 && !LayerTestFails("SetPixelFormat") ? TRUE : FALSE;
  LayerTrace("SetPixelFormat(%lu, %d) = %d", DrawableOf(deviceContext), format, ok);
  return ok;
}

HGLRC WINAPI wglCreateContext(HDC deviceContext) {
  GLXContext context = nullptr;
  Display* d = LayerDisplay();
  if (DrawableOf(deviceContext) != 0 && LayerGlVisual() != nullptr && !LayerTestFails("wglCreateContext")) {
    // A compatibility context: immediate mode and display lists.
    dlerror();
    context = glXCreateContext(d, static_cast<XVisualInfo*>(LayerGlVisual()), nullptr, True);
    if (context == nullptr) {
      // A connection lost meanwhile shows here first: the round trip hands it
      // to the I/O error handler, which ends the run.
      XSync(d, False);
      std::fprintf(stderr, "dralin: the X server gave no OpenGL context%s\n", ContextFailureNote().c_str());
    }
  }
  LayerTrace("wglCreateContext(%lu) = %#lx", DrawableOf(deviceContext), HandleNumber(context));
  return reinterpret_cast<HGLRC>(context);
}

BOOL WINAPI wglMakeCurrent(HDC deviceContext, HGLRC context) {
  Display* d = LayerDisplay();
  BOOL ok = FALSE;
  if (d != nullptr) {
    if (context == nullptr) {
      ok = glXMakeCurrent(d, None, nullptr) ? TRUE : FALSE;
    } else if (DrawableOf(deviceContext) != 0 && !LayerTestFails("wglMakeCurrent")) {
      ok = glXMakeCurrent(d, DrawableOf(deviceContext), reinterpret_cast<GLXContext>(context)) ? TRUE : FALSE;
    }
  }
  LayerTrace("wglMakeCurrent(%lu, %#lx) = %d", DrawableOf(deviceContext), HandleNumber(context), ok);
  return ok;
}

BOOL WINAPI wglDeleteContext(HGLRC context) {
  Display* d = LayerDisplay();
  BOOL ok = FALSE;
  if (d != nullptr && context != nullptr) {
    glXDestroyContext(d, reinterpret_cast<GLXContext>(context));
    ok = TRUE;
  }
  LayerTrace("wglDeleteContext(%#lx) = %d", HandleNumber(context), ok);
  return ok;
}

BOOL WINAPI SwapBuffers(HDC deviceContext) {
  Window drawable = DrawableOf(deviceContext);
  if (drawable != 0 && LayerDisplay() != nullptr) {
    LayerTestBeforeSwap(drawable);
    glXSwapBuffers(LayerDisplay(), drawable);
    LayerTestAfterSwap();
  }
  LayerTrace("SwapBuffers(%lu) = %d", drawable, drawable != 0 ? 1 : 0);
  return drawable != 0 ? TRUE : FALSE;
}
