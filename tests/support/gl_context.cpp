/*
 * Keeps one X connection, window and GLX context in file-level state that creation fills and that
 * swapping and destruction use. Buffers can be swapped only after a successful creation.
 * Destruction also clears up after a creation that stopped halfway.
 */
#include "gl_context.h"

#include <GL/glx.h>

#include <cstdio>

namespace {

Display* display = nullptr;
Window window = 0;
GLXContext context = nullptr;

}  // namespace

bool MakeTestGlContext(int width, int height) {
  display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "tests: no X display for the GL context\n");
    return false;
  }
  // The sizes are minimums, so a deeper visual may be chosen; None ends the list.
  int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 1,   GLX_GREEN_SIZE, 1, GLX_BLUE_SIZE,
                      1,        GLX_DEPTH_SIZE,   16,           None};
  XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
  if (visual == nullptr) {
    std::fprintf(stderr, "tests: no double-buffered RGBA GLX visual\n");
    return false;
  }
  Window root = RootWindow(display, visual->screen);
  XSetWindowAttributes set = {};
  // The visual may differ from the root's, and X then refuses a window that has no colormap of its
  // own for it.
  set.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
  window = XCreateWindow(display, root, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                         visual->depth, InputOutput, visual->visual, CWColormap, &set);
  XMapWindow(display, window);
  context = glXCreateContext(display, visual, nullptr, True);
  XFree(visual);
  if (context == nullptr || !glXMakeCurrent(display, window, context)) {
    std::fprintf(stderr, "tests: could not make a GLX context current\n");
    return false;
  }
  return true;
}

void SwapTestGlBuffers() { glXSwapBuffers(display, window); }

void DestroyTestGlContext() {
  if (display == nullptr) return;
  // A context that is still current would not be destroyed until released.
  glXMakeCurrent(display, None, nullptr);
  if (context != nullptr) glXDestroyContext(display, context);
  if (window != 0) XDestroyWindow(display, window);
  XCloseDisplay(display);
  // With the state reset, a second call does nothing and a new context can be made.
  display = nullptr;
  window = 0;
  context = nullptr;
}
