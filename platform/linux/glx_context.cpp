// Pixel formats and rendering contexts on GLX. Every window of ours already
// has the one double-buffered RGBA visual, so there is one format: 1.
#include <GL/glx.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "layer.h"

namespace {

// A device context here is the window's handle under another type. The handle is looked up first,
// so an unknown one gives 0, which the callers take as "no window", rather than a made-up id.
Window DrawableOf(HDC deviceContext) {
  HWND window = reinterpret_cast<HWND>(deviceContext);
  return LayerFindWindow(window) != nullptr ? LayerWindowId(window) : 0;
}

}  // namespace

int WINAPI ChoosePixelFormat(HDC deviceContext, const PIXELFORMATDESCRIPTOR* descriptor) {
  const DWORD needed = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
  int format = 0;
  // Colour depth is traced but not checked. The test control comes last, so it is asked only when
  // the request would otherwise succeed.
  if (DrawableOf(deviceContext) != 0 && descriptor != nullptr && (descriptor->dwFlags & needed) == needed &&
      descriptor->iPixelType == PFD_TYPE_RGBA && LayerGlVisual() != nullptr && !LayerTestFails("ChoosePixelFormat"))
    format = 1;
  LayerTrace("ChoosePixelFormat(%lu, flags %#x, type %u, colour %u) = %d", DrawableOf(deviceContext),
             descriptor != nullptr ? descriptor->dwFlags : 0, descriptor != nullptr ? descriptor->iPixelType : 0,
             descriptor != nullptr ? descriptor->cColorBits : 0, format);
  return format;
}

BOOL WINAPI SetPixelFormat(HDC deviceContext, int format, const PIXELFORMATDESCRIPTOR*) {
  // Nothing is stored: the call only checks that the window is known and the format is the one
  // ChoosePixelFormat gives.
  BOOL ok = DrawableOf(deviceContext) != 0 && format == 1 && !LayerTestFails("SetPixelFormat") ? TRUE : FALSE;
  LayerTrace("SetPixelFormat(%lu, %d) = %d", DrawableOf(deviceContext), format, ok);
  return ok;
}

HGLRC WINAPI wglCreateContext(HDC deviceContext) {
  GLXContext context = nullptr;
  Display* d = LayerDisplay();
  if (DrawableOf(deviceContext) != 0 && LayerGlVisual() != nullptr) {
    // A compatibility context: immediate mode and display lists.
    context = glXCreateContext(d, static_cast<XVisualInfo*>(LayerGlVisual()), nullptr, True);
    if (context == nullptr) std::fprintf(stderr, "dralin: the X server gave no OpenGL context\n");
  }
  LayerTrace("wglCreateContext(%lu) = %#lx", DrawableOf(deviceContext),
             static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(context)));
  // The handle is the GLXContext pointer itself; wglMakeCurrent and wglDeleteContext cast it back.
  return reinterpret_cast<HGLRC>(context);
}

BOOL WINAPI wglMakeCurrent(HDC deviceContext, HGLRC context) {
  Display* d = LayerDisplay();
  BOOL ok = FALSE;
  if (d != nullptr) {
    // A null context releases the current one, whatever the device context is.
    if (context == nullptr) {
      ok = glXMakeCurrent(d, None, nullptr) ? TRUE : FALSE;
    } else if (DrawableOf(deviceContext) != 0) {
      ok = glXMakeCurrent(d, DrawableOf(deviceContext), reinterpret_cast<GLXContext>(context)) ? TRUE : FALSE;
    }
  }
  LayerTrace("wglMakeCurrent(%lu, %#lx) = %d", DrawableOf(deviceContext),
             static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(context)), ok);
  return ok;
}

BOOL WINAPI wglDeleteContext(HGLRC context) {
  Display* d = LayerDisplay();
  BOOL ok = FALSE;
  if (d != nullptr && context != nullptr) {
    // GLX puts off destroying a context that is still current until it no longer is. The call
    // returns nothing, so TRUE means only that it was made.
    glXDestroyContext(d, reinterpret_cast<GLXContext>(context));
    ok = TRUE;
  }
  LayerTrace("wglDeleteContext(%#lx) = %d", static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(context)), ok);
  return ok;
}

namespace {

// Counts only while both capture variables are set, and is raised before the comparison, so the
// first frame is 1.
int framesSwapped = 0;

// DRALIN_TEST_CAPTURE=PREFIX and DRALIN_TEST_CAPTURE_FRAMES=1,80,...: the back
// buffer of those frames goes to PREFIX-N.ppm, and after the last of them the
// run ends as on SIGTERM. A test control; a user sets neither.
void CaptureForTests(Window drawable) {
  const char* prefix = std::getenv("DRALIN_TEST_CAPTURE");
  const char* frames = std::getenv("DRALIN_TEST_CAPTURE_FRAMES");
  if (prefix == nullptr || frames == nullptr) return;
  ++framesSwapped;
  // The commas on both sides make whole numbers match: "1,80" becomes ",1,80,", where frame 80 is
  // found but frame 8, sought as ",8,", is not.
  std::string list = std::string(",") + frames + ",";
  std::string me = "," + std::to_string(framesSwapped) + ",";
  if (list.find(me) == std::string::npos) return;
  XWindowAttributes attributes;
  XGetWindowAttributes(LayerDisplay(), drawable, &attributes);
  int width = attributes.width, height = attributes.height;
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
  // Rows must be packed without gaps to fit the buffer. At the default alignment of 4, a row 801
  // pixels wide would take 2404 bytes instead of 2403.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  std::string path = std::string(prefix) + "-" + std::to_string(framesSwapped) + ".ppm";
  if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
    std::fprintf(out, "P6\n%d %d\n255\n", width, height);
    // OpenGL reads bottom row first; a picture file starts at the top.
    for (int y = height - 1; y >= 0; --y)
      std::fwrite(&pixels[static_cast<std::size_t>(y) * width * 3], 1, static_cast<std::size_t>(width) * 3, out);
    std::fclose(out);
  }
  // The search starts before the closing comma, so ",1,80," gives ",80,". The last entry by
  // position ends the run, even if a higher number stands earlier.
  std::size_t last = list.rfind(',', list.size() - 2);
  if (list.substr(last) == me) std::raise(SIGTERM);
}

}  // namespace

BOOL WINAPI SwapBuffers(HDC deviceContext) {
  Window drawable = DrawableOf(deviceContext);
  if (drawable != 0) {
    // The capture has to come before the swap, after which the back buffer's contents are
    // undefined.
    CaptureForTests(drawable);
    glXSwapBuffers(LayerDisplay(), drawable);
  }
  LayerTrace("SwapBuffers(%lu) = %d", drawable, drawable != 0 ? 1 : 0);
  return drawable != 0 ? TRUE : FALSE;
}
