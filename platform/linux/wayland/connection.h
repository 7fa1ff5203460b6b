// The layer's Wayland side: the one connection, the compositor's globals the
// layer binds, its outputs, whose each surface of ours is (for the input), and
// what the Wayland files share. Only the files in wayland/ (and tests) include it.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../process/clock.h"
#include "../process/rasterizer_threads.h"
#include "../process/signals.h"
#include "../process/trace.h"
#include "../window_events.h"
#include "../window_system.h"

struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;
struct xdg_wm_base;
struct wp_viewporter;
struct zwp_keyboard_shortcuts_inhibit_manager_v1;
struct zwp_keyboard_shortcuts_inhibitor_v1;
struct zxdg_decoration_manager_v1;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;
struct wp_presentation;
struct xdg_activation_v1;

// An output of the compositor, as its wl_output describes it.
struct WaylandOutput {
  wl_output* output = nullptr;
  std::uint32_t name = 0;     // the registry's
  int x = 0, y = 0;           // its place in the compositor's space
  int width = 0, height = 0;  // its current mode, in pixels
  int heightMm = 0;           // its physical height, 0 when unknown
  int scale = 1;
  int transform = WL_OUTPUT_TRANSFORM_NORMAL;
  // Its size in the compositor's space, from xdg-output; 0 when not told.
  int logicalWidth = 0, logicalHeight = 0;
  zxdg_output_v1* xdgOutput = nullptr;
  bool done = false;  // described in full at least once
};

// Outputs (outputs.cpp): one the registry announced, followed from now on
// (and by xdg-output once the compositor offers it); one it removed, whose
// surfaces of ours go or move. Each output's events are answered there alone.
void LayerWlFollowOutput(WaylandOutput* output);
void LayerWlFollowLogicalOutput(WaylandOutput* output);
void LayerWlOutputRemoved(WaylandOutput* output);
// An output's size in the compositor's space, where surfaces are placed:
// xdg-output's, else its mode turned and divided by its scale.
void LayerWlOutputSize(const WaylandOutput* output, int& width, int& height);

// The compositor's globals; null where it offers none. Outputs in the order
// the compositor announced them: the first is the saver's.
struct WaylandGlobals {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_compositor* compositor = nullptr;
  wl_subcompositor* subcompositor = nullptr;
  wl_shm* shm = nullptr;
  wl_seat* seat = nullptr;  // the first seat; the others are not followed
  zwlr_layer_shell_v1* layerShell = nullptr;
  xdg_wm_base* wmBase = nullptr;
  wp_viewporter* viewporter = nullptr;
  zwp_keyboard_shortcuts_inhibit_manager_v1* inhibitManager = nullptr;
  zxdg_decoration_manager_v1* decorationManager = nullptr;  // dialogs' title bars
  zxdg_output_manager_v1* outputManager = nullptr;          // outputs' logical sizes
  xdg_activation_v1* activation = nullptr;                   // the focus for a saver started from outside
  wp_presentation* presentation = nullptr;                   // the frame log's account of frames
  int presentationClock = -1;                                // the clock its times are on
  std::vector<WaylandOutput*> outputs;
};

// The connection, opened with its first round trips at the first call;
// display null when there is none (said on stderr once).
const WaylandGlobals& LayerWlGlobals();
// Whether WAYLAND_DISPLAY names a compositor that offers a shell the saver can
// cover its outputs with (layer-shell, else xdg-shell's full-screen toplevels),
// asked on a connection of its own; why: what it lacks, for the line that says so.
bool LayerWlOffersShell(std::string& why);

// The events that arrived, dispatched; with a time-out (-1: none) it first
// waits for some, or for an end request from a signal. A lost connection ends
// the process here, with one line on stderr, exit 0.
void LayerWlWaitAndDispatch(int timeoutMs);

// A new id for a window or a dialog of ours: they share one numbering, and
// none is an X window's.
unsigned long LayerWlNewId();

// Whose a surface of ours is, for the input that comes to it: a window of the
// window table (its id), the black cover of an output (the full-screen
// window's input), or a dialog (its id).
enum class SurfaceRole { window, cover, dialog };
void LayerWlAddSurface(wl_surface* surface, SurfaceRole role, unsigned long id);
void LayerWlForgetSurface(wl_surface* surface);
bool LayerWlSurfaceOwner(wl_surface* surface, SurfaceRole& role, unsigned long& id);
// Where a surface's top-left corner is in the compositor's space, as far as
// we know it (the pointer's place is told relative to a surface).
void LayerWlPlaceSurface(wl_surface* surface, int x, int y);
bool LayerWlSurfaceOrigin(wl_surface* surface, int& x, int& y);

// A shortcuts inhibitor for that surface on the seat: the compositor's key
// bindings do nothing while the surface has the keyboard. Null when the
// compositor has no inhibitors.
zwp_keyboard_shortcuts_inhibitor_v1* LayerWlInhibitShortcuts(wl_surface* surface);
void LayerWlStopInhibiting(zwp_keyboard_shortcuts_inhibitor_v1* inhibitor);

// A buffer of that size in one colour (0x00RRGGBB), for black backgrounds:
// null when the compositor offers no shared memory or none could be made.
wl_buffer* LayerWlSolidBuffer(int width, int height, std::uint32_t colour);
// The same, all transparent.
wl_buffer* LayerWlClearBuffer(int width, int height);

// While a full-screen run holds the screen: the output the saver is on, else
// null (full_screen.cpp). Dialogs then open as overlays on it, above the saver.
WaylandOutput* LayerWlHeldOutput();
// While the screen is held, an output of its own gets a black cover, which
// goes with the output, or when a window of ours moves onto it (full_screen.cpp).
void LayerWlCoverOutput(WaylandOutput* output);
void LayerWlUncoverOutput(WaylandOutput* output);
void LayerWlUncoverForWindow(unsigned long id, WaylandOutput* output);
// The window the screen is held for, else 0: the covers' input is its.
unsigned long LayerWlHeldWindow();

// The input: the seat's keyboard and pointer, reported (seat.cpp); the
// cursor over a surface of ours the pointer entered.
void LayerWlSeatAdded(wl_seat* seat);
// After each batch of events: what they meant for the keyboard's focus.
void LayerWlSettleSeat();
// A dialog's key held down: the wait until its next repeat (a timeout of -1
// waits for ever), and the repeats due, queued as the dialog's keys.
int LayerWlRepeatWait(int timeoutMs);
void LayerWlRepeatKeys();
// A surface of ours that goes: the seat no longer takes it for the focus.
void LayerWlSeatForgetSurface(wl_surface* surface);
void LayerWlApplyCursor();
bool LayerWlSeatHasKeyboard();
// The keyboard or the pointer came to a window of ours (full_screen.cpp).
void LayerWlInputReached(unsigned long window);

// Wayland's answers to the window system's calls (window_system.h), one file
// each by concern; wayland/window_system.cpp puts them in the table.
bool LayerWlConnected();
unsigned long LayerWlCreateWindow(const WindowRequest& request, std::string& error);  // window.cpp
void LayerWlDestroyWindow(unsigned long id);
bool LayerWlWindowExists(unsigned long id, std::string& error);
bool LayerWlIsMapped(unsigned long id);
void LayerWlMapWindow(unsigned long id, bool raise, bool focus);
void LayerWlUnmapWindow(unsigned long id);
bool LayerWlWindowRect(unsigned long id, RECT& rect, std::string& error);
unsigned long LayerWlForegroundWindow();  // seat.cpp
bool LayerWlHasGlFormat();                // egl_context.cpp
void* LayerWlCreateGlContext();
bool LayerWlMakeCurrent(unsigned long id, void* context);
void LayerWlDeleteGlContext(void* context);
// Whether the frame went to the compositor (egl_context.cpp).
bool LayerWlSwapBuffers(unsigned long id);
// The swap of the window system's table: the held window's swap, or below a
// locker a wait for the compositor in its place, the frame dropped (full_screen.cpp).
bool LayerWlSwapHeld(unsigned long id);
void LayerWlSetCursor(bool arrow);  // seat.cpp
bool LayerWlCursorPos(POINT& point);
void LayerWlClaimFullScreen();  // full_screen.cpp
LONG LayerWlSwitchMode(DWORD width, DWORD height);
LONG LayerWlRestoreMode();
void LayerWlHoldScreen(unsigned long fullScreenWindow);
void LayerWlReleaseScreen();
void LayerWlPumpEvents();  // connection.cpp
unsigned long LayerWlCreateDialogWindow(unsigned long owner, const DialogPlacement& placement, int width, int height,
                                        const std::string& caption);  // dialog_window.cpp
void LayerWlShowDialogWindow(unsigned long id);
void LayerWlCloseDialogWindow(unsigned long id, unsigned long owner, bool destroyed);
void LayerWlShowDialogImage(unsigned long id, const std::uint32_t* pixels, int width, int height, int stride);
double LayerWlFontDotsPerInch();
void LayerWlDialogScreenSize(unsigned long owner, int& width, int& height);
bool LayerWlNextDialogEvent(DialogEvent& event);
void LayerWlWaitForDialogEvents(int timeoutMs);

// What window.cpp shares with the others: a window's surfaces and output, the
// full-screen mode's size it is shown at (0 x 0 when no mode is set).
wl_surface* LayerWlWindowSurface(unsigned long id);  // the one drawn into
// The one with a role, which the keyboard's focus comes to: the drawn one
// on layer-shell, the toplevel below it without.
wl_surface* LayerWlWindowFocusSurface(unsigned long id);
struct wl_egl_window* LayerWlEglWindow(unsigned long id);
WaylandOutput* LayerWlWindowOutput(unsigned long id);
void LayerWlModeChanged(int width, int height);
// The windows and an output (outputs.cpp): one that went, which the windows
// on it no longer read; one that came, where a window whose output went moves
// (true when one did); one whose size changed, the windows on it placed for it.
void LayerWlWindowsLeave(WaylandOutput* output);
bool LayerWlRehouseWindows(WaylandOutput* output);
void LayerWlPlaceWindowsOn(WaylandOutput* output);
// The window's EGL surface, before its wl_egl_window goes (egl_context.cpp).
void LayerWlDestroyEglSurface(unsigned long id);
// The window's surface lost its buffer (its output went, or it was unmapped):
// the frames it was waiting to see shown never will be (egl_context.cpp).
void LayerWlFramesDropped(unsigned long id);
// Whether a frame swapped now would be shown: mapped, with its role configured.
bool LayerWlWindowShowable(unsigned long id);
