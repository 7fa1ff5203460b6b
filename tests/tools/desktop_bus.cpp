// Screenshots and keys for the Wayland tests on KWin and mutter, through their
// D-Bus interfaces on the compositor's (private) session bus. The sessions
// mutter makes end with the connection that made them, so one process holds
// each from start to end.
//
//   desktop_bus kwin-shot FILE.png [OUTPUT]
//       KWin's ScreenShot2: the whole workspace, or the output of that name
//       (KWin must run with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1)
//   desktop_bus mutter-shot FILE.png [CONNECTOR]
//       mutter's ScreenCast of a monitor (the primary when none is named) into
//       PipeWire; one frame of it through gst-launch-1.0's pipewiresrc
//   desktop_bus mutter-virtual FILE.png SECONDS [WxH]
//       mutter's ScreenCast RecordVirtual: a new monitor (of WxH, 1024x768
//       when not given: the size the stream's reader asks for), there until
//       the process ends, at the latest after SECONDS. "streaming" on stdout at
//       its first frame; each SIGUSR1 writes its latest frame to FILE.png (whole,
//       by a rename), "shot N" (the frames seen so far) once written. SIGTERM
//       stops the session, and mutter takes the monitor away.
//   desktop_bus mutter-keys [-s MS] [-h MS] KEYSYM...
//       mutter's RemoteDesktop: each key (an X keysym, by number) pressed and
//       released, MS (100) apart. Mutter loses a session's first key press,
//       so a Shift press and release goes first. The session's keyboard (and
//       so the seat's) stays -h MS after the last key (as long as -s when not
//       given), or until the process is ended.
#include <cairo.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <glib-unix.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tool_number.h"

namespace {

const int callTimeoutMs = 10000;

int Fail(const char* what, GError* error) {
  std::fprintf(stderr, "desktop_bus: %s: %s\n", what, error != nullptr ? error->message : "failed");
  if (error != nullptr) g_error_free(error);
  return 1;
}

GVariant* Call(GDBusConnection* bus, const char* service, const char* path, const char* interface,
               const char* method, GVariant* arguments, const char* replyType, GError** error) {
  return g_dbus_connection_call_sync(bus, service, path, interface, method, arguments,
                                     replyType != nullptr ? G_VARIANT_TYPE(replyType) : nullptr,
                                     G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr, error);
}

// The raw image ScreenShot2 writes into the pipe, as a PNG. KWin's formats
// here are QImage's 32-bit ones, which in memory are cairo's ARGB32/RGB24.
bool WritePng(const std::vector<unsigned char>& pixels, guint32 width, guint32 height, guint32 stride,
              guint32 format, const char* file) {
  // QImage::Format_RGB32 = 4, Format_ARGB32 = 5, Format_ARGB32_Premultiplied = 6.
  if (format < 4 || format > 6) {
    std::fprintf(stderr, "desktop_bus: KWin gave image format %u, not a 32-bit one\n", format);
    return false;
  }
  if (width == 0 || height == 0 || static_cast<std::size_t>(stride) * height > pixels.size()) {
    std::fprintf(stderr, "desktop_bus: KWin gave %zu bytes for %u x %u (stride %u)\n", pixels.size(), width,
                 height, stride);
    return false;
  }
  // Opaque: a workspace shot has no transparency worth keeping.
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(const_cast<unsigned char*>(pixels.data()), CAIRO_FORMAT_RGB24,
                                          static_cast<int>(width), static_cast<int>(height), static_cast<int>(stride));
  cairo_status_t status = cairo_surface_write_to_png(surface, file);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "desktop_bus: cannot write %s: %s\n", file, cairo_status_to_string(status));
    return false;
  }
  return true;
}

int KwinShot(GDBusConnection* bus, const char* file, const char* output) {
  int ends[2];
  if (pipe(ends) != 0) {
    std::fprintf(stderr, "desktop_bus: pipe: %s\n", std::strerror(errno));
    return 1;
  }
  GUnixFDList* fds = g_unix_fd_list_new_from_array(&ends[1], 1);  // takes the write end
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&options, "{sv}", "native-resolution", g_variant_new_boolean(TRUE));
  GVariant* arguments = output != nullptr ? g_variant_new("(sa{sv}h)", output, &options, 0)
                                          : g_variant_new("(a{sv}h)", &options, 0);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
      bus, "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
      output != nullptr ? "CaptureScreen" : "CaptureWorkspace", arguments, G_VARIANT_TYPE("(a{sv})"),
      G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, fds, nullptr, nullptr, &error);
  g_object_unref(fds);  // closes our copy of the write end: EOF once KWin is done
  if (reply == nullptr) {
    close(ends[0]);
    return Fail("KWin's ScreenShot2", error);
  }
  std::vector<unsigned char> pixels;
  unsigned char chunk[65536];
  for (;;) {
    ssize_t got = read(ends[0], chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    pixels.insert(pixels.end(), chunk, chunk + got);
  }
  close(ends[0]);
  GVariant* results = g_variant_get_child_value(reply, 0);
  guint32 width = 0, height = 0, stride = 0, format = 0;
  g_variant_lookup(results, "width", "u", &width);
  g_variant_lookup(results, "height", "u", &height);
  g_variant_lookup(results, "stride", "u", &stride);
  g_variant_lookup(results, "format", "u", &format);
  g_variant_unref(results);
  g_variant_unref(reply);
  return WritePng(pixels, width, height, stride, format, file) ? 0 : 1;
}

// A signal's first argument, caught while the main loop runs.
struct NodeWait {
  guint32 node = 0;
  bool seen = false;
  GMainLoop* loop = nullptr;
};

void OnStreamAdded(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                   gpointer data) {
  auto* wait = static_cast<NodeWait*>(data);
  g_variant_get(parameters, "(u)", &wait->node);
  wait->seen = true;
  g_main_loop_quit(wait->loop);
}

gboolean OnTimeout(gpointer data) {
  g_main_loop_quit(static_cast<GMainLoop*>(data));
  return G_SOURCE_REMOVE;
}

const char* screenCast = "org.gnome.Mutter.ScreenCast";
const char* remoteDesktop = "org.gnome.Mutter.RemoteDesktop";

// A ScreenCast session of mutter's, recording what METHOD names, started:
// its PipeWire node in wait.node, its main loop in wait.loop. Says why not.
bool StartCast(GDBusConnection* bus, const char* method, GVariant* arguments, std::string& session, NodeWait& wait) {
  GError* error = nullptr;
  GVariant* reply = Call(bus, screenCast, "/org/gnome/Mutter/ScreenCast", screenCast, "CreateSession",
                         g_variant_new_parsed("(@a{sv} {},)"), "(o)", &error);
  if (reply == nullptr) {
    g_variant_unref(g_variant_ref_sink(arguments));
    return Fail("mutter's ScreenCast.CreateSession", error) == 0;
  }
  const char* sessionPath = nullptr;
  g_variant_get(reply, "(&o)", &sessionPath);
  session = sessionPath;
  g_variant_unref(reply);
  const char* sessionInterface = "org.gnome.Mutter.ScreenCast.Session";
  reply = Call(bus, screenCast, session.c_str(), sessionInterface, method, arguments, "(o)", &error);
  if (reply == nullptr) return Fail((std::string("mutter's ScreenCast ") + method).c_str(), error) == 0;
  const char* streamPath = nullptr;
  g_variant_get(reply, "(&o)", &streamPath);
  std::string stream = streamPath;
  g_variant_unref(reply);

  wait.loop = g_main_loop_new(nullptr, FALSE);
  guint subscription = g_dbus_connection_signal_subscribe(bus, screenCast, "org.gnome.Mutter.ScreenCast.Stream",
                                                          "PipeWireStreamAdded", stream.c_str(), nullptr,
                                                          G_DBUS_SIGNAL_FLAGS_NONE, OnStreamAdded, &wait, nullptr);
  reply = Call(bus, screenCast, session.c_str(), sessionInterface, "Start", nullptr, nullptr, &error);
  if (reply == nullptr) return Fail("mutter's ScreenCast Start", error) == 0;
  g_variant_unref(reply);
  guint timeout = g_timeout_add(callTimeoutMs, OnTimeout, wait.loop);
  g_main_loop_run(wait.loop);
  g_dbus_connection_signal_unsubscribe(bus, subscription);
  if (wait.seen) g_source_remove(timeout);
  if (!wait.seen) std::fprintf(stderr, "desktop_bus: mutter gave no PipeWire stream within %d ms\n", callTimeoutMs);
  return wait.seen;
}

int MutterShot(GDBusConnection* bus, const char* file, const char* connector) {
  GError* error = nullptr;
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "cursor-mode", g_variant_new_uint32(0));  // hidden
  std::string session;
  NodeWait wait;
  if (!StartCast(bus, "RecordMonitor", g_variant_new("(sa{sv})", connector != nullptr ? connector : "", &properties),
                 session, wait))
    return 1;

  // One frame, the stream's own, through GStreamer; bounded in time.
  std::string path = "path=" + std::to_string(wait.node);
  std::string location = std::string("location=") + file;
  const char* command[] = {"timeout", "10", "gst-launch-1.0", "-q", "pipewiresrc", path.c_str(), "always-copy=true",
                           "num-buffers=1", "!", "videoconvert", "!", "pngenc", "!", "filesink",
                           location.c_str(), nullptr};
  gint status = 0;
  if (!g_spawn_sync(nullptr, const_cast<char**>(command), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                    nullptr, &status, &error))
    return Fail("gst-launch-1.0", error);
  GVariant* reply =
      Call(bus, screenCast, session.c_str(), "org.gnome.Mutter.ScreenCast.Session", "Stop", nullptr, nullptr, nullptr);
  if (reply != nullptr) g_variant_unref(reply);
  if (!g_spawn_check_wait_status(status, &error)) return Fail("gst-launch-1.0 with pipewiresrc", error);
  return 0;
}

// A virtual monitor's session: its frames read whole from the reader's pipe,
// the latest kept for a SIGUSR1.
struct Virtual {
  GMainLoop* loop = nullptr;
  const char* file = nullptr;
  int width = 0, height = 0;
  std::vector<unsigned char> reading, latest;
  std::size_t got = 0;
  long frames = 0;
  bool readerEnded = false;
};

gboolean OnFrameBytes(gint fd, GIOCondition, gpointer data) {
  auto* v = static_cast<Virtual*>(data);
  ssize_t n = read(fd, v->reading.data() + v->got, v->reading.size() - v->got);
  if (n < 0 && errno == EINTR) return G_SOURCE_CONTINUE;
  if (n <= 0) {
    v->readerEnded = true;
    g_main_loop_quit(v->loop);
    return G_SOURCE_REMOVE;
  }
  v->got += static_cast<std::size_t>(n);
  if (v->got < v->reading.size()) return G_SOURCE_CONTINUE;
  v->latest.swap(v->reading);
  v->reading.resize(v->latest.size());
  v->got = 0;
  if (++v->frames == 1) {
    std::printf("streaming\n");
    std::fflush(stdout);
  }
  return G_SOURCE_CONTINUE;
}

// The latest frame as a PNG, written beside FILE and renamed to it: a reader
// never sees half of one.
gboolean OnShot(gpointer data) {
  auto* v = static_cast<Virtual*>(data);
  if (v->frames == 0) {
    std::fprintf(stderr, "desktop_bus: no frame of the virtual monitor yet\n");
    return G_SOURCE_CONTINUE;
  }
  std::string part = std::string(v->file) + ".part.png";
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(v->latest.data(), CAIRO_FORMAT_RGB24, v->width, v->height, v->width * 4);
  cairo_status_t status = cairo_surface_write_to_png(surface, part.c_str());
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS || rename(part.c_str(), v->file) != 0) {
    std::fprintf(stderr, "desktop_bus: cannot write %s\n", v->file);
    return G_SOURCE_CONTINUE;
  }
  std::printf("shot %ld\n", v->frames);
  std::fflush(stdout);
  return G_SOURCE_CONTINUE;
}

gboolean OnStop(gpointer data) {
  g_main_loop_quit(static_cast<GMainLoop*>(data));
  return G_SOURCE_CONTINUE;
}

int MutterVirtual(GDBusConnection* bus, const char* file, long seconds, int width, int height) {
  GError* error = nullptr;
  // A monitor of the platform's, as a real one would be, not a shared screen.
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "cursor-mode", g_variant_new_uint32(0));  // hidden
  g_variant_builder_add(&properties, "{sv}", "is-platform", g_variant_new_boolean(TRUE));
  std::string session;
  NodeWait wait;
  if (!StartCast(bus, "RecordVirtual", g_variant_new("(a{sv})", &properties), session, wait)) return 1;
  const char* sessionInterface = "org.gnome.Mutter.ScreenCast.Session";

  // The monitor is made at the size the reader's caps ask for, and lasts
  // while the stream is read: GStreamer reads it, raw BGRx frames into our pipe.
  std::string path = "path=" + std::to_string(wait.node);
  std::string size = "video/x-raw,width=" + std::to_string(width) + ",height=" + std::to_string(height);
  const char* command[] = {"gst-launch-1.0", "-q",   "pipewiresrc",  path.c_str(), "always-copy=true",        "!",
                           size.c_str(),     "!",    "videoconvert", "!",          "video/x-raw,format=BGRx", "!",
                           "fdsink",         "fd=1", nullptr};
  GPid reader = 0;
  gint frames = -1;
  if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(command), nullptr,
                                static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                                nullptr, &reader, nullptr, &frames, nullptr, &error))
    return Fail("gst-launch-1.0", error);
  Virtual v;
  v.loop = wait.loop;
  v.file = file;
  v.width = width;
  v.height = height;
  v.reading.resize(static_cast<std::size_t>(width) * height * 4);
  g_unix_fd_add(frames, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), OnFrameBytes, &v);
  g_unix_signal_add(SIGUSR1, OnShot, &v);
  g_unix_signal_add(SIGTERM, OnStop, wait.loop);
  g_timeout_add_seconds(static_cast<guint>(seconds), OnTimeout, wait.loop);
  g_main_loop_run(wait.loop);

  // The session's end takes the monitor away; the reader goes after it.
  GVariant* reply = Call(bus, screenCast, session.c_str(), sessionInterface, "Stop", nullptr, nullptr, nullptr);
  if (reply != nullptr) g_variant_unref(reply);
  kill(reader, SIGTERM);
  int status = 0;
  waitpid(reader, &status, 0);
  close(frames);
  if (v.frames == 0) {
    std::fprintf(stderr, "desktop_bus: no frame of the virtual monitor came%s\n",
                 v.readerEnded ? ": gst-launch-1.0 ended" : "");
    return 1;
  }
  if (v.readerEnded) {
    std::fprintf(stderr, "desktop_bus: gst-launch-1.0 ended before the virtual monitor was let go\n");
    return 1;
  }
  return 0;
}

int MutterKeys(GDBusConnection* bus, long pause, long hold, const std::vector<guint32>& keysyms) {
  GError* error = nullptr;
  GVariant* reply = Call(bus, remoteDesktop, "/org/gnome/Mutter/RemoteDesktop", remoteDesktop, "CreateSession",
                         nullptr, "(o)", &error);
  if (reply == nullptr) return Fail("mutter's RemoteDesktop.CreateSession", error);
  const char* sessionPath = nullptr;
  g_variant_get(reply, "(&o)", &sessionPath);
  std::string session = sessionPath;
  g_variant_unref(reply);
  const char* sessionInterface = "org.gnome.Mutter.RemoteDesktop.Session";
  reply = Call(bus, remoteDesktop, session.c_str(), sessionInterface, "Start", nullptr, nullptr, &error);
  if (reply == nullptr) return Fail("mutter's RemoteDesktop Start", error);
  g_variant_unref(reply);

  const guint32 shift = 0xffe1;  // XK_Shift_L: lost, or harmless
  std::vector<guint32> all = {shift};
  all.insert(all.end(), keysyms.begin(), keysyms.end());
  for (guint32 keysym : all) {
    g_usleep(static_cast<gulong>(pause) * 1000);
    for (gboolean pressed : {gboolean{TRUE}, gboolean{FALSE}}) {
      reply = Call(bus, remoteDesktop, session.c_str(), sessionInterface, "NotifyKeyboardKeysym",
                   g_variant_new("(ub)", keysym, pressed), nullptr, &error);
      if (reply == nullptr) return Fail("mutter's NotifyKeyboardKeysym", error);
      g_variant_unref(reply);
    }
  }
  g_usleep(static_cast<gulong>(hold) * 1000);
  reply = Call(bus, remoteDesktop, session.c_str(), sessionInterface, "Stop", nullptr, nullptr, nullptr);
  if (reply != nullptr) g_variant_unref(reply);
  return 0;
}

int Usage(const char* why) {
  std::fprintf(stderr,
               "desktop_bus: %s\n"
               "usage: desktop_bus kwin-shot FILE.png [OUTPUT]\n"
               "       desktop_bus mutter-shot FILE.png [CONNECTOR]\n"
               "       desktop_bus mutter-virtual FILE.png SECONDS [WxH]\n"
               "       desktop_bus mutter-keys [-s MS] [-h MS] KEYSYM...\n",
               why);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage("too few words");
  std::string what = argv[1];
  long pause = 100, hold = -1, seconds = 0;
  int width = 1024, height = 768;
  std::vector<guint32> keysyms;
  if (what == "mutter-keys") {
    int i = 2;
    if (std::strcmp(argv[i], "-s") == 0) {
      if (i + 1 >= argc || !ToolNumber(argv[i + 1], pause) || pause < 0) return Usage("-s takes MS");
      i += 2;
    }
    if (i < argc && std::strcmp(argv[i], "-h") == 0) {
      if (i + 1 >= argc || !ToolNumber(argv[i + 1], hold) || hold < 0) return Usage("-h takes MS");
      i += 2;
    }
    if (hold < 0) hold = pause;
    for (; i < argc; ++i) {
      long keysym = 0;
      if (!ToolNumber(argv[i], keysym) || keysym <= 0) return Usage("a keysym is a number (0xff0d is Return)");
      keysyms.push_back(static_cast<guint32>(keysym));
    }
    if (keysyms.empty()) return Usage("no key");
  } else if (what == "mutter-virtual") {
    if (argc < 4 || argc > 5) return Usage("mutter-virtual takes FILE.png SECONDS [WxH]");
    if (!ToolNumber(argv[3], seconds) || seconds <= 0) return Usage("SECONDS is a number above 0");
    if (argc > 4 && (std::sscanf(argv[4], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0))
      return Usage("the size is WxH");
  } else if (what != "kwin-shot" && what != "mutter-shot") {
    return Usage("no such command");
  } else if (argc > 4) {
    return Usage("too many words");
  }
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) return Fail("no session bus", error);
  int result = 0;
  if (what == "kwin-shot") result = KwinShot(bus, argv[2], argc > 3 ? argv[3] : nullptr);
  else if (what == "mutter-shot") result = MutterShot(bus, argv[2], argc > 3 ? argv[3] : nullptr);
  else if (what == "mutter-virtual")
    result = MutterVirtual(bus, argv[2], seconds, width, height);
  else
    result = MutterKeys(bus, pause, hold, keysyms);
  g_object_unref(bus);
  return result;
}
