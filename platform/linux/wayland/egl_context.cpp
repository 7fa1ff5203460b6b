// OpenGL on Wayland: EGL on the compositor's display, the desktop OpenGL API,
// one 8-bit RGB format without alpha (the compositor then takes the surface as
// opaque), a window surface for each window drawn into. Swaps never wait:
// the saver paces itself every 10 ms, so the swap interval is 0. With it,
// Mesa still waits at each swap for the compositor to answer a sync it sent
// with the swap before; our own sync, sent after Mesa's, tells when that
// answer is in, and until then a frame is dropped rather than waited for. So
// is one when the compositor shows none of the last ones (a hidden or
// powered-off output never does). The frame log (test_controls.h) hears of
// each dropped frame, and, where the compositor offers presentation feedback,
// its account of each frame handed over.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>

#include "../test_controls.h"
#include "connection.h"
#include "presentation-time-client.h"

namespace {

struct Egl {
  bool tried = false;
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLConfig config = nullptr;
};
Egl egl;

struct Drawn {
  EGLSurface surface = EGL_NO_SURFACE;
  wl_callback* frame = nullptr;
  int unshown = 0;  // frames swapped that the compositor has not shown yet
  wl_callback* answer = nullptr;  // our sync after the last swap, until answered
};
std::map<unsigned long, Drawn> drawn;

// More frames than this waiting to be shown: the compositor holds the buffers,
// and Mesa would wait for one.
const int unshownLimit = 3;

const char* EglError() {
  switch (eglGetError()) {
    case EGL_NOT_INITIALIZED: return "not initialised";
    case EGL_BAD_ALLOC: return "out of memory";
    case EGL_BAD_MATCH: return "bad match";
    case EGL_BAD_CONFIG: return "bad config";
    case EGL_BAD_DISPLAY: return "bad display";
    case EGL_BAD_NATIVE_WINDOW: return "bad native window";
    default: return "failed";
  }
}

bool Initialise() {
  if (egl.tried) return egl.config != nullptr;
  egl.tried = true;
  const WaylandGlobals& g = LayerWlGlobals();
  if (g.display == nullptr) return false;
  // The first EGL call on the display: Mesa creates its screen and its
  // rasterizer's threads here.
  LayerChooseRasterizerThreads();
  dlerror();
  egl.display = eglGetPlatformDisplay(EGL_PLATFORM_WAYLAND_KHR, g.display, nullptr);
  EGLint major = 0, minor = 0;
  bool up = egl.display != EGL_NO_DISPLAY && eglInitialize(egl.display, &major, &minor) == EGL_TRUE;
  LayerForgetRasterizerThreads();
  if (!up) {
    if (const char* loader = dlerror())
      std::fprintf(stderr, "dralin: cannot load the OpenGL library: %s\n", loader);
    else
      std::fprintf(stderr, "dralin: cannot start EGL on the Wayland display: %s\n", EglError());
    return false;
  }
  if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
    std::fprintf(stderr, "dralin: the Wayland display's EGL has no desktop OpenGL\n");
    return false;
  }
  const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_RED_SIZE, 8,
                           EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
  EGLConfig configs[64];
  EGLint count = 0;
  eglChooseConfig(egl.display, wanted, configs, 64, &count);
  // Of those, one of 8 bits a colour exactly and no alpha.
  for (EGLint i = 0; i < count && egl.config == nullptr; ++i) {
    EGLint red = 0, green = 0, blue = 0, alpha = 0;
    eglGetConfigAttrib(egl.display, configs[i], EGL_RED_SIZE, &red);
    eglGetConfigAttrib(egl.display, configs[i], EGL_GREEN_SIZE, &green);
    eglGetConfigAttrib(egl.display, configs[i], EGL_BLUE_SIZE, &blue);
    eglGetConfigAttrib(egl.display, configs[i], EGL_ALPHA_SIZE, &alpha);
    if (red == 8 && green == 8 && blue == 8 && alpha == 0) egl.config = configs[i];
  }
  if (egl.config == nullptr)
    std::fprintf(stderr, "dralin: the Wayland display's EGL offers no 8-bit RGB OpenGL format without alpha\n");
  return egl.config != nullptr;
}

void Shown(void* data, wl_callback* callback, uint32_t) {
  wl_callback_destroy(callback);
  auto found = drawn.find(reinterpret_cast<unsigned long>(data));
  if (found == drawn.end()) return;
  if (found->second.frame == callback) found->second.frame = nullptr;
  found->second.unshown = 0;
}
const wl_callback_listener shownListener = {Shown};

void Answered(void* data, wl_callback* callback, uint32_t) {
  wl_callback_destroy(callback);
  auto found = drawn.find(reinterpret_cast<unsigned long>(data));
  if (found != drawn.end() && found->second.answer == callback) found->second.answer = nullptr;
}
const wl_callback_listener answerListener = {Answered};

// The compositor's account of a frame the frame log waits for; data is the
// frame's number in the log.
long LoggedFrame(void* data) { return static_cast<long>(reinterpret_cast<std::intptr_t>(data)); }

long long Nanoseconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void OnOutput(void*, struct wp_presentation_feedback*, wl_output*) {}

void Presented(void* data, struct wp_presentation_feedback* feedback, uint32_t secondsHigh, uint32_t secondsLow,
               uint32_t nanoseconds, uint32_t, uint32_t, uint32_t, uint32_t) {
  wp_presentation_feedback_destroy(feedback);
  long long at =
      static_cast<long long>((static_cast<std::uint64_t>(secondsHigh) << 32) | secondsLow) * 1000000000LL + nanoseconds;
  // The log's times are on the monotonic clock.
  int clock = LayerWlGlobals().presentationClock;
  if (clock >= 0 && clock != CLOCK_MONOTONIC)
    at = Nanoseconds(CLOCK_MONOTONIC) - (Nanoseconds(static_cast<clockid_t>(clock)) - at);
  LayerTestFramePresented(LoggedFrame(data), at);
}

void Discarded(void* data, struct wp_presentation_feedback* feedback) {
  wp_presentation_feedback_destroy(feedback);
  LayerTestFrameDiscarded(LoggedFrame(data));
}
const wp_presentation_feedback_listener feedbackListener = {OnOutput, Presented, Discarded};

}  // namespace

bool LayerWlHasGlFormat() { return Initialise(); }

void* LayerWlCreateGlContext() {
  if (!Initialise()) return nullptr;
  EGLContext context = eglCreateContext(egl.display, egl.config, EGL_NO_CONTEXT, nullptr);
  if (context == EGL_NO_CONTEXT) {
    std::fprintf(stderr, "dralin: EGL gave no OpenGL context: %s\n", EglError());
    return nullptr;
  }
  return context;
}

bool LayerWlMakeCurrent(unsigned long id, void* context) {
  if (!Initialise()) return false;
  if (context == nullptr) return eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
  Drawn& target = drawn[id];
  if (target.surface == EGL_NO_SURFACE) {
    wl_egl_window* window = LayerWlEglWindow(id);
    if (window == nullptr) return false;
    target.surface = eglCreatePlatformWindowSurface(egl.display, egl.config, window, nullptr);
    if (target.surface == EGL_NO_SURFACE) {
      std::fprintf(stderr, "dralin: EGL cannot draw into the window: %s\n", EglError());
      drawn.erase(id);
      return false;
    }
  }
  if (eglMakeCurrent(egl.display, target.surface, target.surface, static_cast<EGLContext>(context)) != EGL_TRUE)
    return false;
  // It applies to the surface now current.
  eglSwapInterval(egl.display, 0);
  return true;
}

void LayerWlDeleteGlContext(void* context) {
  if (egl.display != EGL_NO_DISPLAY && context != nullptr) eglDestroyContext(egl.display, context);
}

bool LayerWlSwapBuffers(unsigned long id) {
  auto found = drawn.find(id);
  if (found == drawn.end() || found->second.surface == EGL_NO_SURFACE) return false;
  // The answer not seen yet: what the compositor said since the message pump
  // last looked may hold it.
  if (found->second.answer != nullptr) {
    LayerWlWaitAndDispatch(0);
    found = drawn.find(id);
    if (found == drawn.end()) return false;
  }
  Drawn& target = found->second;
  // A buffer on a surface without its role configured is a protocol error.
  if (target.unshown >= unshownLimit || target.answer != nullptr || !LayerWlWindowShowable(id)) return false;
  // Told when the compositor shows this frame: the request goes with the
  // swap's commit.
  if (wl_surface* content = LayerWlWindowSurface(id)) {
    if (target.frame != nullptr) wl_callback_destroy(target.frame);
    target.frame = wl_surface_frame(content);
    wl_callback_add_listener(target.frame, &shownListener, reinterpret_cast<void*>(id));
    long logged = LayerWlGlobals().presentation != nullptr ? LayerTestAccountFollows() : -1;
    if (logged >= 0)
      wp_presentation_feedback_add_listener(wp_presentation_feedback(LayerWlGlobals().presentation, content),
                                            &feedbackListener,
                                            reinterpret_cast<void*>(static_cast<std::intptr_t>(logged)));
  }
  ++target.unshown;
  eglSwapBuffers(egl.display, target.surface);
  target.answer = wl_display_sync(LayerWlGlobals().display);
  wl_callback_add_listener(target.answer, &answerListener, reinterpret_cast<void*>(id));
  wl_display_flush(LayerWlGlobals().display);
  return true;
}

void LayerWlFramesDropped(unsigned long id) {
  auto found = drawn.find(id);
  if (found == drawn.end()) return;
  if (found->second.frame != nullptr) wl_callback_destroy(found->second.frame);
  found->second.frame = nullptr;
  found->second.unshown = 0;
}

void LayerWlDestroyEglSurface(unsigned long id) {
  auto found = drawn.find(id);
  if (found == drawn.end()) return;
  if (found->second.surface != EGL_NO_SURFACE) {
    if (eglGetCurrentSurface(EGL_DRAW) == found->second.surface)
      eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroySurface(egl.display, found->second.surface);
  }
  if (found->second.frame != nullptr) wl_callback_destroy(found->second.frame);
  if (found->second.answer != nullptr) wl_callback_destroy(found->second.answer);
  drawn.erase(found);
}
