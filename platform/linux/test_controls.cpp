// The test controls read from the environment. A user sets none of them.
#include <GL/gl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "layer.h"
#include "test_controls.h"
#include "window_system.h"

namespace {

// A comma-separated list in a variable; empty when it is not set.
std::vector<std::string> ListOf(const char* variable) {
  std::vector<std::string> items;
  const char* value = std::getenv(variable);
  if (value == nullptr) return items;
  std::string_view rest(value);
  for (;;) {
    std::size_t comma = rest.find(',');
    items.emplace_back(rest.substr(0, comma));
    if (comma == std::string_view::npos) return items;
    rest.remove_prefix(comma + 1);
  }
}

bool Listed(const std::vector<std::string>& list, const std::string& item) {
  for (const std::string& entry : list)
    if (entry == item) return true;
  return false;
}

int framesSwapped = 0;
bool noServer = false;
bool cursorSet = false;
POINT cursor = {};

void WriteBackBuffer(unsigned long window, const std::string& path) {
  RECT rect = {};
  std::string ignored;
  if (!LayerWindowSystem().WindowRect(window, rect, ignored)) return;
  int width = rect.right - rect.left, height = rect.bottom - rect.top;
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
    std::fprintf(out, "P6\n%d %d\n255\n", width, height);
    // OpenGL reads bottom row first; a picture file starts at the top.
    for (int y = height - 1; y >= 0; --y)
      std::fwrite(&pixels[static_cast<std::size_t>(y) * width * 3], 1, static_cast<std::size_t>(width) * 3, out);
    std::fclose(out);
  }
}

long long Nanoseconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// What became of a frame: what the screen gets.
enum class Outcome : char {
  shown,      // handed to the X server or compositor, which gives no account of it
  dropped,    // not handed over: the window system had no room for it
  pending,    // handed to a compositor that gives accounts, none yet; written
              // "unaccounted": taken, but not told whether presented (sway's
              // headless outputs tell only of the frames they discard)
  presented,  // the compositor's account: on the screen, at `presented`
  discarded,  // the compositor's account: replaced before it was shown
};

struct FrameTimes {
  long long start, end, cpu;  // monotonic start and end, the process's CPU time at the start
  Outcome outcome;
  long long presented;  // monotonic, when presented
};

struct FrameLog {
  std::string path;
  std::size_t wanted = 500;
  std::vector<FrameTimes> frames;  // reserved at once: a frame allocates nothing
  FrameTimes current = {};
  bool started = false;
  bool accountFollows = false;  // the frame being swapped will be accounted for
  std::size_t pending = 0;
  long long writeBy = 0;    // once all are logged: the latest wait for the accounts
  long long firstSwap = 0;  // wall-clock time, to compare with the time of the exec
  bool written = false;
};

// How long the log waits, after its last frame, for the compositor's account
// of the frames it logged: several of its refresh periods.
const long long accountWait = 500000000;

// Null when DRALIN_TEST_FRAME_LOG is not set; read once.
FrameLog* ActiveFrameLog() {
  static FrameLog* const log = []() -> FrameLog* {
    const char* path = std::getenv("DRALIN_TEST_FRAME_LOG");
    if (path == nullptr || path[0] == '\0') return nullptr;
    static FrameLog kept;
    kept.path = path;
    if (const char* count = std::getenv("DRALIN_TEST_FRAME_LOG_FRAMES")) {
      long wanted = std::strtol(count, nullptr, 10);
      if (wanted > 0) kept.wanted = static_cast<std::size_t>(wanted);
    }
    kept.frames.reserve(kept.wanted);
    return &kept;
  }();
  return log;
}

const char* OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::shown: return "shown";
    case Outcome::dropped: return "dropped";
    case Outcome::presented: return "presented";
    case Outcome::discarded: return "discarded";
    case Outcome::pending: break;
  }
  return "unaccounted";
}

void WriteFrameLog(FrameLog& log) {
  log.written = true;
  std::FILE* out = std::fopen(log.path.c_str(), "w");
  if (out == nullptr) {
    std::fprintf(stderr, "dralin: cannot write the frame log %s\n", log.path.c_str());
    return;
  }
  const std::string& threads = LayerRasterizerThreads();
  std::fprintf(out, "threads %s\n", threads.empty() ? "-" : threads.c_str());
  std::fprintf(out, "first_swap_realtime_ns %lld\n", log.firstSwap);
  std::fprintf(out, "rss_kb %ld\npeak_rss_kb %ld\n", LayerProcessStatus("VmRSS:"), LayerProcessStatus("VmHWM:"));
  for (const FrameTimes& frame : log.frames) {
    std::fprintf(out, "frame %lld %lld %lld %s", frame.start, frame.end, frame.cpu, OutcomeName(frame.outcome));
    if (frame.outcome == Outcome::presented) std::fprintf(out, " %lld", frame.presented);
    std::fputc('\n', out);
  }
  std::fclose(out);
}

// All frames logged: written, and the run ended as SIGTERM would, once the
// compositor has accounted for them all or the wait is over.
void FinishWhenAccounted(FrameLog& log, long long now) {
  if (log.written || log.frames.size() < log.wanted) return;
  if (log.writeBy == 0) log.writeBy = now + accountWait;
  if (log.pending > 0 && now < log.writeBy) return;
  WriteFrameLog(log);
  std::raise(SIGTERM);
}

void Account(long frame, Outcome outcome, long long presented) {
  FrameLog* log = ActiveFrameLog();
  if (log == nullptr || frame < 0 || static_cast<std::size_t>(frame) >= log->frames.size() || log->written) return;
  FrameTimes& logged = log->frames[static_cast<std::size_t>(frame)];
  if (logged.outcome != Outcome::pending) return;
  logged.outcome = outcome;
  logged.presented = presented;
  --log->pending;
  FinishWhenAccounted(*log, Nanoseconds(CLOCK_MONOTONIC));
}

}  // namespace

void LayerTestIdlePeek() {
  FrameLog* log = ActiveFrameLog();
  if (log == nullptr) return;
  log->current.start = Nanoseconds(CLOCK_MONOTONIC);
  log->current.cpu = Nanoseconds(CLOCK_PROCESS_CPUTIME_ID);
  log->started = true;
}

long LayerTestAccountFollows() {
  FrameLog* log = ActiveFrameLog();
  if (log == nullptr || !log->started || log->frames.size() >= log->wanted) return -1;
  log->accountFollows = true;
  return static_cast<long>(log->frames.size());
}

void LayerTestAfterSwap(bool handedOver) {
  FrameLog* log = ActiveFrameLog();
  if (log == nullptr) return;
  long long now = Nanoseconds(CLOCK_MONOTONIC);
  if (log->firstSwap == 0 && handedOver) log->firstSwap = Nanoseconds(CLOCK_REALTIME);
  bool follows = log->accountFollows;
  log->accountFollows = false;
  if (log->started && log->frames.size() < log->wanted) {
    log->current.end = now;
    log->current.outcome = !handedOver ? Outcome::dropped : follows ? Outcome::pending : Outcome::shown;
    log->current.presented = 0;
    if (log->current.outcome == Outcome::pending) ++log->pending;
    log->frames.push_back(log->current);
    log->started = false;
  }
  FinishWhenAccounted(*log, now);
}

void LayerTestFramePresented(long frame, long long monotonicNs) { Account(frame, Outcome::presented, monotonicNs); }

void LayerTestFrameDiscarded(long frame) { Account(frame, Outcome::discarded, 0); }

void LayerTestSetNoServer(bool on) {
  noServer = on;
  // The pointer starts where a new 1024 x 768 server has it: in the middle.
  cursorSet = on;
  cursor = POINT{512, 384};
}

bool LayerTestNoServer() { return noServer; }

void LayerTestSetCursorPos(int x, int y) {
  cursorSet = true;
  cursor = POINT{x, y};
}

bool LayerTestCursorPos(POINT* point) {
  if (cursorSet) *point = cursor;
  return cursorSet;
}

bool LayerTestFails(const char* function) { return Listed(ListOf("DRALIN_TEST_FAIL"), function); }

void LayerTestBeforeSwap(unsigned long window) {
  // Read once: this runs in every frame.
  static const char* const prefix = std::getenv("DRALIN_TEST_CAPTURE");
  static const std::vector<std::string> frames = ListOf("DRALIN_TEST_CAPTURE_FRAMES");
  if (prefix == nullptr || frames.empty()) return;
  std::string frame = std::to_string(++framesSwapped);
  if (!Listed(frames, frame)) return;
  WriteBackBuffer(window, std::string(prefix) + "-" + frame + ".ppm");
  if (frames.back() == frame) std::raise(SIGTERM);
}
