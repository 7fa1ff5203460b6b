// A Wayland display for the tests that is no desktop's compositor: it speaks
// the protocol through libwayland-server, but offers only wl_compositor (no
// shell at all), or refuses every client with a
// protocol error as soon as it connects.
//
//   bare_compositor NAME offer|refuse
//     NAME: the socket, in $XDG_RUNTIME_DIR, as WAYLAND_DISPLAY names it.
// Prints "ready" once clients can connect; runs until SIGTERM or SIGINT.
#include <signal.h>
#include <wayland-server.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

wl_display* display = nullptr;

int End(int, void*) {
  wl_display_terminate(display);
  return 0;
}

// Nothing asks a surface of it: the client only looks at the globals.
const struct {
  void (*createSurface)(wl_client*, wl_resource*, std::uint32_t);
  void (*createRegion)(wl_client*, wl_resource*, std::uint32_t);
} compositorRequests = {[](wl_client*, wl_resource*, std::uint32_t) {}, [](wl_client*, wl_resource*, std::uint32_t) {}};

void BindCompositor(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
  wl_resource* resource = wl_resource_create(client, &wl_compositor_interface, static_cast<int>(version), id);
  if (resource == nullptr) {
    wl_client_post_no_memory(client);
    return;
  }
  wl_resource_set_implementation(resource, &compositorRequests, nullptr, nullptr);
}

void Refuse(wl_listener*, void* data) {
  wl_client_post_implementation_error(static_cast<wl_client*>(data), "this display takes no clients");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[2], "offer") != 0 && std::strcmp(argv[2], "refuse") != 0)) {
    std::fprintf(stderr, "usage: bare_compositor NAME offer|refuse\n");
    return 2;
  }
  display = wl_display_create();
  if (display == nullptr || wl_display_add_socket(display, argv[1]) != 0) {
    std::fprintf(stderr, "bare_compositor: cannot listen on %s\n", argv[1]);
    return 1;
  }
  wl_event_loop* loop = wl_display_get_event_loop(display);
  wl_event_loop_add_signal(loop, SIGTERM, End, nullptr);
  wl_event_loop_add_signal(loop, SIGINT, End, nullptr);
  wl_listener refuse = {};
  if (std::strcmp(argv[2], "offer") == 0) {
    wl_global_create(display, &wl_compositor_interface, 4, nullptr, BindCompositor);
  } else {
    refuse.notify = Refuse;
    wl_display_add_client_created_listener(display, &refuse);
  }
  std::printf("ready\n");
  std::fflush(stdout);
  wl_display_run(display);
  wl_display_destroy(display);
  return 0;
}
