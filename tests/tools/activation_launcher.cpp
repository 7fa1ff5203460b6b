// A launcher's side of xdg_activation_v1 for the Wayland tests: an ordinary
// window that waits for the keyboard and a key typed into it, then starts a
// command with an activation token made from that key's serial (token), or
// with none (plain), and says on stdout what became of its keyboard focus.
// stale: the token of the first key, the command started at the next key, as
// when the user typed on after a launcher's click.
//
//   activation_launcher [-w MS] token|plain|stale COMMAND [ARGUMENT...]
//
// Lines, each flushed as it comes; MS counts from the command's start:
//   shown                 the window is mapped
//   focused               the keyboard entered the window
//   typed                 a key other than Shift was pressed in it (stale: the next too)
//   token TOKEN           the compositor's token (token and stale)
//   started PID
//   left MS | entered MS  the keyboard left the window, or came back
//   no keyboard MS | a keyboard MS
//                         the seat lost its keyboard (a key injector's went), or has one again
//   kept MS               no leave within -w MS (3000) of the start
//   ended CODE MS         the command ended: its exit code, or 128 + signal
// It runs on until SIGTERM or SIGINT, then ends a command still running with
// SIGTERM and ends with 0 (1 when the compositor went away first).
#include <linux/input-event-codes.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "wayland_tool.h"
#include "xdg-activation-v1-client.h"
#include "tool_number.h"

namespace {

ToolGlobals globals;
wl_seat* seat = nullptr;
xdg_activation_v1* activation = nullptr;
wl_keyboard* keyboard = nullptr;
wl_surface* surface = nullptr;
bool configured = false;
bool focused = false;         // the keyboard is in our window
bool everFocused = false;     // it has entered once
int typed = 0;                // key presses seen
bool leftSinceStart = false;  // a leave after the command's start
std::uint32_t keySerial = 0;
std::string token;
bool tokenDone = false;
pid_t child = 0;
std::chrono::steady_clock::time_point started;

long SinceStart() {
  using namespace std::chrono;
  return static_cast<long>(duration_cast<milliseconds>(steady_clock::now() - started).count());
}

void Say(const char* format, long value) {
  std::printf(format, value);
  std::fflush(stdout);
}

void Global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  if (ToolBind(globals, registry, name, interface)) return;
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && seat == nullptr)
    seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  else if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0)
    activation = static_cast<xdg_activation_v1*>(wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
}
const wl_registry_listener registryListener = {Global, ToolGlobalRemove};

void Keymap(void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) { close(fd); }

void Enter(void*, wl_keyboard*, uint32_t, wl_surface* entered, wl_array*) {
  if (entered != surface) return;
  focused = true;
  if (child != 0)
    Say("entered %ld\n", SinceStart());
  else if (!everFocused)
    Say("focused\n", 0);
  everFocused = true;
}

void Leave(void*, wl_keyboard*, uint32_t, wl_surface* left) {
  if (left != surface) return;
  focused = false;
  if (child == 0) return;
  leftSinceStart = true;
  Say("left %ld\n", SinceStart());
}

// A Shift is a key injector's first, which may be lost: not counted.
void Key(void*, wl_keyboard*, uint32_t serial, uint32_t, uint32_t key, uint32_t state) {
  if (!focused || state != WL_KEYBOARD_KEY_STATE_PRESSED || child != 0) return;
  if (key == KEY_LEFTSHIFT || key == KEY_RIGHTSHIFT) return;
  if (++typed == 1) keySerial = serial;
  Say("typed\n", 0);
}

void Modifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void Repeat(void*, wl_keyboard*, int32_t, int32_t) {}
const wl_keyboard_listener keyboardListener = {Keymap, Enter, Leave, Key, Modifiers, Repeat};

// The keyboard as the seat offers it: a key injector's comes and goes.
void Capabilities(void*, wl_seat* s, uint32_t capabilities) {
  bool has = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
  if (has && keyboard == nullptr) {
    if (child != 0) Say("a keyboard %ld\n", SinceStart());
    keyboard = wl_seat_get_keyboard(s);
    wl_keyboard_add_listener(keyboard, &keyboardListener, nullptr);
  } else if (!has && keyboard != nullptr) {
    wl_keyboard_destroy(keyboard);
    keyboard = nullptr;
    if (child != 0) Say("no keyboard %ld\n", SinceStart());
    focused = false;
  }
}
void SeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener seatListener = {Capabilities, SeatName};

void TokenDone(void*, xdg_activation_token_v1*, const char* given) {
  token = given;
  tokenDone = true;
}
const xdg_activation_token_v1_listener tokenListener = {TokenDone};

int Usage(const char* why) {
  std::fprintf(stderr,
               "activation_launcher: %s\n"
               "usage: activation_launcher [-w MS] token|plain|stale COMMAND [ARGUMENT...]\n",
               why);
  return 2;
}

int Fail(const char* why) {
  std::fprintf(stderr, "activation_launcher: %s\n", why);
  return 1;
}

bool ShowWindow(wl_display* display) {
  surface = wl_compositor_create_surface(globals.compositor);
  xdg_surface* xdg = xdg_wm_base_get_xdg_surface(globals.wmBase, surface);
  xdg_surface_add_listener(xdg, ToolConfigureListener(), &configured);
  xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdg);
  xdg_toplevel_add_listener(toplevel, ToolToplevelListener(), nullptr);
  xdg_toplevel_set_title(toplevel, "a launcher");
  wl_surface_commit(surface);
  if (!ToolDispatchUntil(display, [] { return configured; })) return false;
  wl_buffer* buffer = ToolSolidBuffer(globals.shm, 200, 150, 0x60606060);
  if (buffer == nullptr) return false;
  wl_surface_attach(surface, buffer, 0, 0);
  wl_surface_commit(surface);
  return wl_display_roundtrip(display) >= 0;
}

pid_t Start(char** command, const sigset_t& blocked) {
  if (token.empty())
    unsetenv("XDG_ACTIVATION_TOKEN");
  else
    setenv("XDG_ACTIVATION_TOKEN", token.c_str(), 1);
  pid_t pid = fork();
  if (pid == 0) {
    sigprocmask(SIG_UNBLOCK, &blocked, nullptr);
    execvp(command[0], command);
    std::fprintf(stderr, "activation_launcher: cannot start %s: %s\n", command[0], std::strerror(errno));
    _exit(127);
  }
  unsetenv("XDG_ACTIVATION_TOKEN");
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  long watchMs = 3000;
  int i = 1;
  if (i < argc && std::strcmp(argv[i], "-w") == 0) {
    if (i + 1 >= argc || !ToolNumber(argv[i + 1], watchMs) || watchMs < 0) return Usage("-w takes MS");
    i += 2;
  }
  if (i >= argc) return Usage("token, plain or stale?");
  std::string mode = argv[i++];
  if (mode != "token" && mode != "plain" && mode != "stale") return Usage("the mode is token, plain or stale");
  if (i >= argc) return Usage("no command");
  char** command = argv + i;

  // The signals through a descriptor, beside the display's.
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGCHLD);
  sigaddset(&blocked, SIGTERM);
  sigaddset(&blocked, SIGINT);
  sigprocmask(SIG_BLOCK, &blocked, nullptr);
  int signals = signalfd(-1, &blocked, SFD_CLOEXEC);
  if (signals < 0) return Fail("no signalfd");

  wl_display* display = ToolConnect(&registryListener, nullptr, 1);
  if (display == nullptr) return Fail("no Wayland display");
  if (globals.compositor == nullptr || globals.shm == nullptr || globals.wmBase == nullptr || seat == nullptr)
    return Fail("the compositor lacks wl_compositor, wl_shm, xdg_wm_base or wl_seat");
  if (mode != "plain" && activation == nullptr) return Fail("the compositor offers no xdg_activation_v1");
  wl_seat_add_listener(seat, &seatListener, nullptr);
  if (!ShowWindow(display)) return Fail("cannot show the window");
  Say("shown\n", 0);

  if (!ToolDispatchUntil(display, [] { return typed > 0; })) return Fail("the connection to the compositor failed");
  if (mode != "plain") {
    xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(activation);
    xdg_activation_token_v1_add_listener(request, &tokenListener, nullptr);
    xdg_activation_token_v1_set_serial(request, keySerial, seat);
    xdg_activation_token_v1_set_surface(request, surface);
    xdg_activation_token_v1_commit(request);
    if (!ToolDispatchUntil(display, [] { return tokenDone; })) return Fail("the connection to the compositor failed");
    xdg_activation_token_v1_destroy(request);
    if (token.empty()) return Fail("the compositor gave an empty token");
    std::printf("token %s\n", token.c_str());
    std::fflush(stdout);
  }
  if (mode == "stale" && !ToolDispatchUntil(display, [] { return typed >= 2; }))
    return Fail("the connection to the compositor failed");

  started = std::chrono::steady_clock::now();
  child = Start(command, blocked);
  if (child < 0) return Fail("cannot fork");
  Say("started %ld\n", child);
  bool told = false;  // left, or kept at the deadline
  bool running = true;
  int result = 0;
  for (;;) {
    while (wl_display_prepare_read(display) != 0) wl_display_dispatch_pending(display);
    wl_display_flush(display);
    pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {signals, POLLIN, 0}};
    int timeout = told ? -1 : static_cast<int>(std::max(0L, watchMs - SinceStart()));
    if (poll(fds, 2, timeout) < 0 && errno != EINTR) {
      wl_display_cancel_read(display);
      result = Fail("poll failed");
      break;
    }
    if ((fds[0].revents & POLLIN) != 0) {
      if (wl_display_read_events(display) < 0) {
        result = Fail("the connection to the compositor failed");
        break;
      }
    } else {
      wl_display_cancel_read(display);
    }
    if ((fds[0].revents & (POLLERR | POLLHUP)) != 0) {
      result = Fail("the compositor went away");
      break;
    }
    wl_display_dispatch_pending(display);
    if (!told && leftSinceStart) told = true;
    if (!told && SinceStart() >= watchMs) {
      Say("kept %ld\n", watchMs);
      told = true;
    }
    if ((fds[1].revents & POLLIN) != 0) {
      signalfd_siginfo info;
      if (read(signals, &info, sizeof info) != sizeof info) continue;
      if (info.ssi_signo == SIGCHLD) {
        int status = 0;
        if (running && waitpid(child, &status, WNOHANG) == child) {
          running = false;
          long code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
          std::printf("ended %ld %ld\n", code, SinceStart());
          std::fflush(stdout);
        }
      } else {
        break;
      }
    }
  }
  if (running) {
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
  }
  wl_display_disconnect(display);
  return result;
}
