// What a saver frame costs with nothing of ours around it: an 800 x 600 window
// on plain Xlib and GLX issuing the OpenGL calls of one frame of `dralin /s`
// (tests/fixtures/frame_calls.txt, as apitrace saw them), with the set-up
// apitrace saw before them, every 10 ms with the same busy wait on the
// monotonic clock. saver_bench.sh sets `dralin /s` beside it.
//
// It writes the frame log that DRALIN_TEST_FRAME_LOG asks of dralin, in the
// same format (docs/internals.md), and ends after DRALIN_TEST_FRAME_LOG_FRAMES
// frames (500 when not given). Every frame goes to the X server: each is
// logged as shown. The log also says how many rasterizer threads llvmpipe
// started of its own choice (LP_NUM_THREADS unset): the bench's reference for
// Mesa's default under the same CPU affinity.
#include <GL/gl.h>
#include <dirent.h>
#include <GL/glu.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace {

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
  std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>((i * 7) ^ (i >> 9));
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gluBuild2DMipmaps(GL_TEXTURE_2D, 3, w, h, GL_BGR, GL_UNSIGNED_BYTE, pixels.data());
}

// 256 glyph lists over a 16 x 16 atlas: a 16-pixel quad, then 10 to the right.
GLuint MakeGlyphLists() {
  GLuint base = glGenLists(256);
  const float cell = 1.0f / 16.0f;
  for (int i = 0; i < 256; ++i) {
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
  MakeGlyphLists();
}

// A fountain of sorts: each particle rises from the nozzle and falls, on a
// phase of its own, where the saver's are (around x 17, y -5, z -40).
void Particle(int i, double seconds, float& x, float& y, float& z) {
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
  glPushMatrix();
  glLoadIdentity();
  glTranslated(x, y, 0);
  glListBase(4294967265u);  // the lists of characters from 32 start at list 1
  glCallLists(static_cast<GLsizei>(std::strlen(text)), GL_BYTE, text);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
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
  glColor4f(static_cast<float>(0.5 + 0.5 * std::cos(seconds * 6.0)), 0, 0, 1);
  TextLine(490, 530, "Warning: a line of 26 char");
  glDisable(GL_BLEND);
}

struct FrameTimes {
  long long start, end, cpu;
};

long StatusKilobytes(const char* field) {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  long kilobytes = 0;
  std::size_t length = std::strlen(field);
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
  for (const FrameTimes& frame : frames)
    std::fprintf(out, "frame %lld %lld %lld shown\n", frame.start, frame.end, frame.cpu);
  return std::fclose(out) == 0;
}

}  // namespace

int main() {
  const char* logPath = std::getenv("DRALIN_TEST_FRAME_LOG");
  long wanted = 500;
  if (const char* count = std::getenv("DRALIN_TEST_FRAME_LOG_FRAMES")) wanted = std::strtol(count, nullptr, 10);
  if (logPath == nullptr || wanted <= 0) {
    std::fprintf(stderr, "frame_baseline: set DRALIN_TEST_FRAME_LOG=FILE (and DRALIN_TEST_FRAME_LOG_FRAMES=N)\n");
    return 2;
  }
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
    FrameTimes frame = {Nanoseconds(CLOCK_MONOTONIC), 0, Nanoseconds(CLOCK_PROCESS_CPUTIME_ID)};
    double start = Milliseconds();
    DrawFrame((start - begin) / 1000.0);
    glXSwapBuffers(d, window);
    frame.end = Nanoseconds(CLOCK_MONOTONIC);
    if (firstSwap == 0) firstSwap = Nanoseconds(CLOCK_REALTIME);
    frames.push_back(frame);
    while (start + 10.0 > Milliseconds()) {
    }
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
