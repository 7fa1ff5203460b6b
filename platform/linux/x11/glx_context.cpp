// OpenGL on GLX: contexts for the one double-buffered RGBA visual every window
// of ours has (window.cpp), making them current, and the swap.
#include <GL/glx.h>
#include <dlfcn.h>
#include <sys/resource.h>

#include <cstdio>
#include <string>

#include "connection.h"

namespace {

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

bool LayerXHasGlFormat() { return LayerXGlVisual() != nullptr; }

void* LayerXCreateGlContext() {
  Display* d = LayerXDisplay();
  // A compatibility context: immediate mode and display lists.
  dlerror();
  GLXContext context = glXCreateContext(d, static_cast<XVisualInfo*>(LayerXGlVisual()), nullptr, True);
  if (context == nullptr) {
    // A connection lost meanwhile shows here first: the round trip hands it
    // to the I/O error handler, which ends the run.
    XSync(d, False);
    std::fprintf(stderr, "dralin: the X server gave no OpenGL context%s\n", ContextFailureNote().c_str());
  }
  return context;
}

bool LayerXMakeCurrent(unsigned long id, void* context) {
  if (context == nullptr) return glXMakeCurrent(LayerXDisplay(), None, nullptr);
  return glXMakeCurrent(LayerXDisplay(), id, static_cast<GLXContext>(context));
}

void LayerXDeleteGlContext(void* context) { glXDestroyContext(LayerXDisplay(), static_cast<GLXContext>(context)); }

bool LayerXSwapBuffers(unsigned long id) {
  glXSwapBuffers(LayerXDisplay(), id);
  return true;
}
