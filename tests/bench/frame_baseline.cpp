// What a saver frame costs with nothing of ours around it: an 800 x 600 window
// issuing the OpenGL calls of one frame of `dralin /s`
// (tests/fixtures/frame_calls.txt, as apitrace saw them), with the set-up
// apitrace saw before them, every 10 ms with the same busy wait on the
// monotonic clock. saver_bench.sh sets `dralin /s` beside it.
//
//   frame_baseline             plain Xlib and GLX on $DISPLAY: an override-redirect
//                              window; every frame goes to the X server, each is
//                              logged as shown
//   frame_baseline --wayland   the plainest Wayland client on $WAYLAND_DISPLAY: one
//                              xdg_toplevel made full screen, an 800 x 600
//                              wl_egl_window on it (no viewporter, no subsurface),
//                              EGL with desktop OpenGL, swap interval 0
//
// Both write the frame log that DRALIN_TEST_FRAME_LOG asks of dralin, in the
// same format (docs/internals.md), and end after DRALIN_TEST_FRAME_LOG_FRAMES
// frames (500 when not given). On Wayland each frame asks for wp_presentation
// feedback where the compositor offers it (presented, with its time, or
// discarded; unaccounted when no answer came within half a second of the
// last frame, as dralin waits), else it is logged as shown. Nothing is
// dropped: when Mesa's swap waits for a buffer the compositor holds, the frame
// waits with it, as any plain client's would. The log also says how many
// rasterizer threads llvmpipe started of its own choice (LP_NUM_THREADS
// unset): the bench's reference for Mesa's default under the same CPU affinity.
#include <GL/gl.h>
#include <dirent.h>
#include <GL/glu.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#ifdef FRAME_BASELINE_WAYLAND
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <poll.h>
#include <wayland-client.h>
#include <wayland-egl.h>

#include "presentation-time-client.h"
#include "wayland_tool.h"
#endif

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Opens a bare GLX window, draws a fixed frame over and over and records when each one began and
// ended and how much processor time had been used. main prepares the window and context, calls
// SetUp once, then repeats DrawFrame, the swap and the wait. WriteLog runs only after the last
// frame, so file output stays out of the figures. The functions share the OpenGL context: SetUp
// leaves the modelview matrix mode, the textures and the glyph lists that DrawFrame and TextLine
// then use by fixed number.
const int width = 800, height = 600;
const int particleCount = 150;

long long Nanoseconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

double Milliseconds() { return static_cast<double>(Nanoseconds(CLOCK_MONOTONIC)) / 1e6; }

// A mipmapped BGR texture of that size with some pattern in it.
void MakeTexture(GLuint name, int w, int h) {
  // Rows are packed without padding, which fits OpenGL's default unpack alignment of 4 only while
  // w * 3 is a multiple of 4: 800 gives 2400, 128 gives 384 and 256 gives 768.
  std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>((i * 7) ^ (i >> 9));
  glBindTexture(GL_TEXTURE_2D, name);
  // This filter reads the smaller levels, so the whole chain that gluBuild2DMipmaps makes below is
  // needed; without it the texture is incomplete and the quads come out untextured.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gluBuild2DMipmaps(GL_TEXTURE_2D, 3, w, h, GL_BGR, GL_UNSIGNED_BYTE, pixels.data());
}

// 256 glyph lists over a 16 x 16 atlas: a 16-pixel quad, then 10 to the right.
GLuint MakeGlyphLists() {
  GLuint base = glGenLists(256);
  const float cell = 1.0f / 16.0f;
  for (int i = 0; i < 256; ++i) {
    // Cells are counted from the top left while t grows upwards, so t is the cell's bottom edge.
    // Cell 33 is column 1, row 2: s = 0.0625 and t = 1 - 0.125 - 0.0625 = 0.8125.
    float s = static_cast<float>(i % 16) * cell, t = 1.0f - static_cast<float>(i / 16) * cell - cell;
    glNewList(base + static_cast<GLuint>(i), GL_COMPILE);
    glBegin(GL_QUADS);
    glTexCoord2f(s, t);
    glVertex2i(0, 0);
    glTexCoord2f(s + cell, t);
    glVertex2i(16, 0);
    glTexCoord2f(s + cell, t + cell);
    glVertex2i(16, 16);
    glTexCoord2f(s, t + cell);
    glVertex2i(0, 16);
    glEnd();
    // Compiled into the list, so calling one glyph moves the modelview matrix on and the next
    // glyph lands 10 units further right.
    glTranslated(10, 0, 0);
    glEndList();
  }
  return base;
}

void SetUp() {
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(45.0, static_cast<double>(width) / height, 0.1, 100.0);
  glMatrixMode(GL_MODELVIEW);
  GLuint textures[3];
  // DrawFrame and TextLine bind 1, 2 and 3 outright, so these must be the first names the new
  // context gives out, in this order.
  glGenTextures(3, textures);
  MakeTexture(textures[0], 800, 600);  // the background
  MakeTexture(textures[1], 128, 128);  // the particle
  MakeTexture(textures[2], 256, 256);  // the glyph atlas
  glShadeModel(GL_SMOOTH);
  glClearColor(0, 0, 0, 0);
  glClearDepth(1);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glEnable(GL_TEXTURE_2D);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  // TextLine reckons with a base of 1, so no other list may be made before these.
  MakeGlyphLists();
}

// A fountain of sorts: each particle rises from the nozzle and falls, on a
// phase of its own, where the saver's are (around x 17, y -5, z -40).
void Particle(int i, double seconds, float& x, float& y, float& z) {
  // The phases step by 0.02 s, and 150 of them span the 3 s life exactly. At age 0 a particle is
  // at y = -5, at 1 it peaks at -5 + 12 - 6 = 1, at 2 it is back at -5, and it ends near -23
  // before starting again.
  double age = std::fmod(seconds + i * 0.02, 3.0);
  double angle = i * 2.399;
  x = static_cast<float>(17.0 + std::cos(angle) * 3.0 * age);
  y = static_cast<float>(-5.0 + 12.0 * age - 6.0 * age * age);
  z = static_cast<float>(-40.0 + std::sin(angle) * 3.0 * age);
}

void TextLine(double x, double y, const char* text) {
  glBindTexture(GL_TEXTURE_2D, 3);
  glDisable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, 800, 0, 600, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  // The lists translate the modelview matrix as they run; the push keeps that shift from reaching
  // later drawing.
  glPushMatrix();
  glLoadIdentity();
  glTranslated(x, y, 0);
  glListBase(4294967265u);  // the lists of characters from 32 start at list 1
  // Each byte is added to the list base modulo 2^32: 'P' is 80, and 80 - 31 = 49 is the list of
  // atlas cell 48.
  glCallLists(static_cast<GLsizei>(std::strlen(text)), GL_BYTE, text);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  // Leaves modelview as the current matrix mode, which the first glLoadIdentity of the next frame
  // counts on.
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glEnable(GL_DEPTH_TEST);
}

// The calls of tests/fixtures/frame_calls.txt, in its order.
void DrawFrame(double seconds) {
  glClear(GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT);
  glLoadIdentity();
  glColor4f(1, 1, 1, 1);
  glBindTexture(GL_TEXTURE_2D, 1);
  // Stays off through the background and the particles; the first TextLine turns it on again when
  // it is done.
  glDisable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, 800, 0, 600, -1, 1);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2i(0, 0);
  glTexCoord2f(0, 1);
  glVertex2i(0, 600);
  glTexCoord2f(1, 1);
  glVertex2i(800, 600);
  glTexCoord2f(1, 0);
  glVertex2i(800, 0);
  glEnd();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // From here each strip's colour times its alpha is added to the picture. The background is drawn
  // without blending and would overwrite the strips if it came later.
  glEnable(GL_BLEND);
  glBindTexture(GL_TEXTURE_2D, 2);
  for (int i = 0; i < particleCount; ++i) {
    float x, y, z;
    Particle(i, seconds, x, y, z);
    glColor4f(1.0f, 0.5f + 0.5f * static_cast<float>(i % 2), 0.5f, 0.9f);
    glLoadIdentity();
    glTranslatef(x, y, z);
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2f(1, 1);
    glVertex3f(0.5f, 0.5f, 0);
    glTexCoord2f(0, 1);
    glVertex3f(-0.5f, 0.5f, 0);
    glTexCoord2f(1, 0);
    glVertex3f(0.5f, -0.5f, 0);
    glTexCoord2f(0, 0);
    glVertex3f(-0.5f, -0.5f, 0);
    glEnd();
  }
  glLoadIdentity();
  glColor4f(1, 1, 1, 1);
  TextLine(500, 570, "Plain frames, no saver");
  TextLine(510, 550, "the same calls, one frame");
  // The red swings between 1 and 0 about once a second. At 0 s it is 1; near 0.52 s, where the
  // cosine is -1, it is 0 and the added text leaves no mark.
  glColor4f(static_cast<float>(0.5 + 0.5 * std::cos(seconds * 6.0)), 0, 0, 1);
  TextLine(490, 530, "Warning: a line of 26 char");
  glDisable(GL_BLEND);
}

// What became of a frame, as dralin's log names it.
enum class Outcome { shown, unaccounted, presented, discarded };

struct FrameTimes {
  long long start, end, cpu;
  Outcome outcome;
  long long presented;  // monotonic, when presented
};

const char* OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::shown: return "shown";
    case Outcome::presented: return "presented";
    case Outcome::discarded: return "discarded";
    case Outcome::unaccounted: break;
  }
  return "unaccounted";
}

long StatusKilobytes(const char* field) {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  long kilobytes = 0;
  std::size_t length = std::strlen(field);
  // In a line such as "VmRSS:    1234 kB" the prefix picks the line, and strtol skips the blanks
  // and stops before the unit. A field that is not found gives 0.
  while (std::fgets(line, sizeof line, status) != nullptr)
    if (std::string_view(line).substr(0, length) == field) kilobytes = std::strtol(line + length, nullptr, 10);
  std::fclose(status);
  return kilobytes;
}

// llvmpipe names its rasterizer threads llvmpipe-N.
int RasterizerThreads() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  int count = 0;
  while (dirent* task = readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    std::string path = std::string("/proc/self/task/") + task->d_name + "/comm";
    if (std::FILE* comm = std::fopen(path.c_str(), "r")) {
      char name[32] = {};
      if (std::fgets(name, sizeof name, comm) != nullptr && std::strncmp(name, "llvmpipe-", 9) == 0) ++count;
      std::fclose(comm);
    }
  }
  closedir(tasks);
  return count;
}

bool WriteLog(const char* path, const std::vector<FrameTimes>& frames, long long firstSwap) {
  std::FILE* out = std::fopen(path, "w");
  if (out == nullptr) return false;
  const char* threads = std::getenv("LP_NUM_THREADS");
  std::fprintf(out, "threads %s\n", threads != nullptr ? threads : "-");
  std::fprintf(out, "rasterizer_threads %d\n", RasterizerThreads());
  std::fprintf(out, "first_swap_realtime_ns %lld\n", firstSwap);
  std::fprintf(out, "rss_kb %ld\npeak_rss_kb %ld\n", StatusKilobytes("VmRSS:"), StatusKilobytes("VmHWM:"));
  for (const FrameTimes& frame : frames) {
    std::fprintf(out, "frame %lld %lld %lld %s", frame.start, frame.end, frame.cpu, OutcomeName(frame.outcome));
    if (frame.outcome == Outcome::presented) std::fprintf(out, " %lld", frame.presented);
    std::fprintf(out, "\n");
  }
  return std::fclose(out) == 0;
}

// The busy wait of the saver's loop: the next frame 10 ms after this one's start.
void AwaitNextFrame(double start) {
  while (start + 10.0 > Milliseconds()) {
  }
}

int RunX11(const char* logPath, long wanted) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) {
    std::fprintf(stderr, "frame_baseline: cannot open the display\n");
    return 1;
  }
  int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 1, GLX_GREEN_SIZE, 1, GLX_BLUE_SIZE, 1, None};
  XVisualInfo* visual = glXChooseVisual(d, DefaultScreen(d), attributes);
  if (visual == nullptr) {
    std::fprintf(stderr, "frame_baseline: no double-buffered RGBA visual\n");
    return 1;
  }
  Window root = RootWindow(d, visual->screen);
  XSetWindowAttributes set = {};
  set.colormap = XCreateColormap(d, root, visual->visual, AllocNone);
  set.override_redirect = True;
  set.event_mask = KeyPressMask | StructureNotifyMask | ExposureMask;
  Window window = XCreateWindow(d, root, 0, 0, width, height, 0, visual->depth, InputOutput, visual->visual,
                                CWColormap | CWBorderPixel | CWBackPixel | CWOverrideRedirect | CWEventMask, &set);
  XMapWindow(d, window);
  XSync(d, False);
  GLXContext context = glXCreateContext(d, visual, nullptr, True);
  if (context == nullptr || !glXMakeCurrent(d, window, context)) {
    std::fprintf(stderr, "frame_baseline: no OpenGL context\n");
    return 1;
  }
  SetUp();

  std::vector<FrameTimes> frames;
  frames.reserve(static_cast<std::size_t>(wanted));
  long long firstSwap = 0;
  double begin = Milliseconds();
  while (frames.size() < static_cast<std::size_t>(wanted)) {
    while (XPending(d) > 0) {
      XEvent event;
      XNextEvent(d, &event);
    }
    FrameTimes frame = {Nanoseconds(CLOCK_MONOTONIC), 0, Nanoseconds(CLOCK_PROCESS_CPUTIME_ID), Outcome::shown, 0};
    double start = Milliseconds();
    DrawFrame((start - begin) / 1000.0);
    glXSwapBuffers(d, window);
    frame.end = Nanoseconds(CLOCK_MONOTONIC);
    if (firstSwap == 0) firstSwap = Nanoseconds(CLOCK_REALTIME);
    frames.push_back(frame);
    AwaitNextFrame(start);
  }
  bool written = WriteLog(logPath, frames, firstSwap);
  glXMakeCurrent(d, None, nullptr);
  glXDestroyContext(d, context);
  XDestroyWindow(d, window);
  XFree(visual);
  XCloseDisplay(d);
  if (!written) {
    std::fprintf(stderr, "frame_baseline: cannot write %s\n", logPath);
    return 1;
  }
  return 0;
}

#ifdef FRAME_BASELINE_WAYLAND
struct WaylandClient {
  ToolGlobals globals;
  wp_presentation* presentation = nullptr;
  int clock = -1;  // the presentation clock, once the compositor has named it
  bool configured = false, closed = false;
  std::vector<FrameTimes> frames;
  int unanswered = 0;  // feedback asked for and not yet given
};
WaylandClient client;

void PresentationClock(void*, wp_presentation*, uint32_t clock) { client.clock = static_cast<int>(clock); }
const wp_presentation_listener presentationListener = {PresentationClock};

void Global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  if (ToolBind(client.globals, registry, name, interface)) return;
  if (std::strcmp(interface, wp_presentation_interface.name) == 0) {
    client.presentation =
        static_cast<wp_presentation*>(wl_registry_bind(registry, name, &wp_presentation_interface, 1));
    wp_presentation_add_listener(client.presentation, &presentationListener, nullptr);
  }
}
const wl_registry_listener registryListener = {Global, ToolGlobalRemove};

// data: the frame's index in the log.
FrameTimes& FedBack(void* data, struct wp_presentation_feedback* feedback) {
  wp_presentation_feedback_destroy(feedback);
  --client.unanswered;
  return client.frames[static_cast<std::size_t>(reinterpret_cast<std::intptr_t>(data))];
}
void SyncOutput(void*, struct wp_presentation_feedback*, wl_output*) {}
void Presented(void* data, struct wp_presentation_feedback* feedback, uint32_t secondsHigh, uint32_t secondsLow,
               uint32_t nanoseconds, uint32_t, uint32_t, uint32_t, uint32_t) {
  FrameTimes& frame = FedBack(data, feedback);
  long long at =
      static_cast<long long>((static_cast<std::uint64_t>(secondsHigh) << 32) | secondsLow) * 1000000000LL + nanoseconds;
  // The log's times are on the monotonic clock.
  if (client.clock >= 0 && client.clock != CLOCK_MONOTONIC)
    at = Nanoseconds(CLOCK_MONOTONIC) - (Nanoseconds(static_cast<clockid_t>(client.clock)) - at);
  frame.outcome = Outcome::presented;
  frame.presented = at;
}
void Discarded(void* data, struct wp_presentation_feedback* feedback) {
  FedBack(data, feedback).outcome = Outcome::discarded;
}
const wp_presentation_feedback_listener feedbackListener = {SyncOutput, Presented, Discarded};

// The compositor's events of the next timeoutMs at most (0: those already
// there); false once the connection is lost.
bool ReadEvents(wl_display* display, int timeoutMs) {
  while (wl_display_prepare_read(display) != 0)
    if (wl_display_dispatch_pending(display) < 0) return false;
  wl_display_flush(display);
  pollfd socket = {wl_display_get_fd(display), POLLIN, 0};
  if (poll(&socket, 1, timeoutMs) > 0) {
    if (wl_display_read_events(display) < 0) return false;
  } else {
    wl_display_cancel_read(display);
  }
  return wl_display_dispatch_pending(display) >= 0;
}

EGLConfig RgbConfig(EGLDisplay display) {
  const EGLint wanted[] = {EGL_SURFACE_TYPE,
                           EGL_WINDOW_BIT,
                           EGL_RENDERABLE_TYPE,
                           EGL_OPENGL_BIT,
                           EGL_RED_SIZE,
                           8,
                           EGL_GREEN_SIZE,
                           8,
                           EGL_BLUE_SIZE,
                           8,
                           EGL_NONE};
  EGLConfig configs[64];
  EGLint count = 0;
  eglChooseConfig(display, wanted, configs, 64, &count);
  // EGL lists the deepest first: the one of 8 bits a colour exactly and no alpha.
  for (EGLint i = 0; i < count; ++i) {
    EGLint red = 0, green = 0, blue = 0, alpha = 0;
    eglGetConfigAttrib(display, configs[i], EGL_RED_SIZE, &red);
    eglGetConfigAttrib(display, configs[i], EGL_GREEN_SIZE, &green);
    eglGetConfigAttrib(display, configs[i], EGL_BLUE_SIZE, &blue);
    eglGetConfigAttrib(display, configs[i], EGL_ALPHA_SIZE, &alpha);
    if (red == 8 && green == 8 && blue == 8 && alpha == 0) return configs[i];
  }
  return nullptr;
}

int RunWayland(const char* logPath, long wanted) {
  // The second round trip brings the presentation clock.
  wl_display* display = ToolConnect(&registryListener, nullptr, 2);
  if (display == nullptr) {
    std::fprintf(stderr, "frame_baseline: cannot connect to the Wayland display\n");
    return 1;
  }
  if (client.globals.compositor == nullptr || client.globals.wmBase == nullptr) {
    std::fprintf(stderr, "frame_baseline: the compositor offers no %s\n",
                 client.globals.compositor == nullptr ? "wl_compositor" : "xdg_wm_base");
    return 1;
  }
  wl_surface* surface = wl_compositor_create_surface(client.globals.compositor);
  xdg_surface* shellSurface = xdg_wm_base_get_xdg_surface(client.globals.wmBase, surface);
  xdg_surface_add_listener(shellSurface, ToolConfigureListener(), &client.configured);
  xdg_toplevel* toplevel = xdg_surface_get_toplevel(shellSurface);
  // The full-screen size the compositor asks for is not taken: the buffer stays
  // 800 x 600, as the X11 window is, and the compositor places it.
  xdg_toplevel_add_listener(toplevel, ToolToplevelListener(), &client.closed);
  xdg_toplevel_set_title(toplevel, "frame_baseline");
  xdg_toplevel_set_fullscreen(toplevel, nullptr);
  wl_surface_commit(surface);
  // No buffer before the first configure: xdg-shell forbids it.
  if (!ToolDispatchUntil(display, [] { return client.configured || client.closed; })) {
    std::fprintf(stderr, "frame_baseline: lost the Wayland display before the window was configured\n");
    return 1;
  }

  EGLDisplay egl = eglGetPlatformDisplay(EGL_PLATFORM_WAYLAND_KHR, display, nullptr);
  if (egl == EGL_NO_DISPLAY || eglInitialize(egl, nullptr, nullptr) != EGL_TRUE ||
      eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
    std::fprintf(stderr, "frame_baseline: no EGL with desktop OpenGL on the Wayland display\n");
    return 1;
  }
  EGLConfig config = RgbConfig(egl);
  if (config == nullptr) {
    std::fprintf(stderr, "frame_baseline: EGL offers no 8-bit RGB OpenGL format without alpha\n");
    return 1;
  }
  wl_egl_window* window = wl_egl_window_create(surface, width, height);
  EGLSurface drawn = eglCreatePlatformWindowSurface(egl, config, window, nullptr);
  EGLContext context = eglCreateContext(egl, config, EGL_NO_CONTEXT, nullptr);
  if (drawn == EGL_NO_SURFACE || context == EGL_NO_CONTEXT || eglMakeCurrent(egl, drawn, drawn, context) != EGL_TRUE) {
    std::fprintf(stderr, "frame_baseline: no OpenGL context on the Wayland window\n");
    return 1;
  }
  // The frame pace is ours, not the compositor's frame callbacks.
  eglSwapInterval(egl, 0);
  SetUp();

  client.frames.reserve(static_cast<std::size_t>(wanted));
  long long firstSwap = 0;
  bool connected = true;
  double begin = Milliseconds();
  while (client.frames.size() < static_cast<std::size_t>(wanted) && !client.closed) {
    if (!ReadEvents(display, 0)) {
      connected = false;
      break;
    }
    // Logged before the swap: the feedback's answer finds it there.
    client.frames.push_back(
        {Nanoseconds(CLOCK_MONOTONIC), 0, Nanoseconds(CLOCK_PROCESS_CPUTIME_ID), Outcome::shown, 0});
    FrameTimes& frame = client.frames.back();
    double start = Milliseconds();
    DrawFrame((start - begin) / 1000.0);
    // Asked for before the swap's commit, which it belongs to.
    if (client.presentation != nullptr) {
      void* index = reinterpret_cast<void*>(static_cast<std::intptr_t>(client.frames.size() - 1));
      wp_presentation_feedback_add_listener(wp_presentation_feedback(client.presentation, surface), &feedbackListener,
                                            index);
      frame.outcome = Outcome::unaccounted;
      ++client.unanswered;
    }
    if (eglSwapBuffers(egl, drawn) != EGL_TRUE) {
      std::fprintf(stderr, "frame_baseline: the swap failed (EGL error 0x%x)\n", static_cast<unsigned>(eglGetError()));
      return 1;
    }
    frame.end = Nanoseconds(CLOCK_MONOTONIC);
    if (firstSwap == 0) firstSwap = Nanoseconds(CLOCK_REALTIME);
    AwaitNextFrame(start);
  }
  // The last answers: half a second at most, as dralin waits.
  double waitUntil = Milliseconds() + 500.0;
  while (connected && client.unanswered > 0 && Milliseconds() < waitUntil)
    connected = ReadEvents(display, static_cast<int>(waitUntil - Milliseconds()) + 1);
  if (!connected) {
    std::fprintf(stderr, "frame_baseline: lost the Wayland display after %zu frames\n", client.frames.size());
    return 1;
  }
  if (client.closed) {
    std::fprintf(stderr, "frame_baseline: the compositor closed the window after %zu frames\n", client.frames.size());
    return 1;
  }
  bool written = WriteLog(logPath, client.frames, firstSwap);
  eglMakeCurrent(egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(egl, context);
  eglDestroySurface(egl, drawn);
  wl_egl_window_destroy(window);
  eglTerminate(egl);
  xdg_toplevel_destroy(toplevel);
  xdg_surface_destroy(shellSurface);
  wl_surface_destroy(surface);
  wl_display_disconnect(display);
  if (!written) {
    std::fprintf(stderr, "frame_baseline: cannot write %s\n", logPath);
    return 1;
  }
  return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  bool wayland = argc == 2 && std::strcmp(argv[1], "--wayland") == 0;
  if (argc > 2 || (argc == 2 && !wayland)) {
    std::fprintf(stderr, "usage: frame_baseline [--wayland]\n");
    return 2;
  }
  const char* logPath = std::getenv("DRALIN_TEST_FRAME_LOG");
  long wanted = 500;
  if (const char* count = std::getenv("DRALIN_TEST_FRAME_LOG_FRAMES")) wanted = std::strtol(count, nullptr, 10);
  if (logPath == nullptr || wanted <= 0) {
    std::fprintf(stderr, "frame_baseline: set DRALIN_TEST_FRAME_LOG=FILE (and DRALIN_TEST_FRAME_LOG_FRAMES=N)\n");
    return 2;
  }
  if (!wayland) return RunX11(logPath, wanted);
#ifdef FRAME_BASELINE_WAYLAND
  return RunWayland(logPath, wanted);
#else
  std::fprintf(stderr, "frame_baseline: built without Wayland (DRALIN_WAYLAND off)\n");
  return 2;
#endif
}
