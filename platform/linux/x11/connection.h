// The layer's X side: the one connection, the atoms it uses, the trap that
// turns protocol errors into failed results, and what the X files share. Only
// the files in x11/ (and tests) include it.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "../process/signals.h"
#include "../process/trace.h"
#include "../window_events.h"
#include "../window_system.h"

// The X display connection, opened at first use; null when there is none.
Display* LayerXDisplay();
// The double-buffered RGBA visual every window of ours is created with, an
// XVisualInfo*; null when the server has none (said on stderr).
void* LayerXGlVisual();

// Interned once, when the connection opens.
struct InternedAtoms {
  Atom wmDeleteWindow;
  Atom netActiveWindow;
  Atom fullScreenClaim;  // owned by the one full-screen saver of the display
  Atom netWmWindowType;
  Atom netWmWindowTypeDialog;
  Atom netClientList;  // the windows a compositor's window manager shows
};
const InternedAtoms& LayerXAtoms();

// Catches the protocol errors of the requests made while it lives, so that a
// wrong window id is a failed call, and names the error for the call's trace.
class XErrorTrap {
 public:
  explicit XErrorTrap(Display* display);
  // Waits for the server's answers: true when a request since the trap failed.
  bool Failed();
  // " [X error: ...]" with XGetErrorText's words once Failed() saw an error, else "".
  const std::string& TraceNote() const { return note_; }

 private:
  Display* display_;
  unsigned long errorsBefore_;
  std::string note_;
};

// Sets that window's WM_PROTOCOLS to the close request alone.
void LayerXTakeCloseRequests(Window window);
// Whether a client message is the window manager's close request.
bool LayerXIsCloseRequest(const XClientMessageEvent& message);

// The grabs of a full-screen run that another program held at its start, tried
// again now and then from the message pump (display_mode.cpp).
void LayerXRetryGrabs();
// A display guardian that ended during the run is replaced, or the mode is put
// back when none can be had; looked at now and then from the message pump.
void LayerXWatchDisplayGuardian();
// True while a full-screen run holds the keyboard grab.
bool LayerXHoldsKeyboardGrab();
// The full-screen window was unmapped and mapped again, which ended its grabs:
// they are taken again now.
void LayerXTakeGrabsAgain();

// What a full-screen run holds on the display (full_screen.cpp): the claim
// that one runs, which ends this process at once when another has it; and the
// black cover over the whole screen below our windows, kept above every other
// program's window while the run lasts.
void LayerXClaimFullScreen();  // the window system's ClaimFullScreen
void LayerXShowCover(Window fullScreenWindow);
void LayerXHideCover();
// Root window events while the cover is shown; true when the event was one.
bool LayerXCoverEvent(const XEvent& event);

// The hidden pointer shape (cursor.cpp).
Cursor LayerXBlankCursor(Display* d);

// A focus change the layer makes itself (a dialog taking the focus from a
// top-level window of ours, or giving it back): that window's activation
// messages are sent now, and its X focus events caused by requests up to
// serial, which tell the same news late, are not turned into them again
// (events.cpp).
void LayerXReportActivation(Window window, bool active, unsigned long serial);
// Our windows were unmapped and mapped again with the focus put back: the
// focus events of requests up to serial are no news of activation.
void LayerXPassOverFocusEvents(unsigned long serial);

// An X event of a window or dialog of ours reported to the Win32 side
// (events.cpp); while a dialog runs, of our other windows' only the key
// presses, which may be the dialog's. A key event (keyboard.cpp): true when a
// dialog took it.
void LayerXReportEvent(XEvent& event, bool dialogRuns);
bool LayerXReportKey(XKeyEvent& key, bool press, bool wholeKeyboard);

// Our windows on the display, those LayerXCreateWindow made that are neither
// destroyed nor gone, in the order of their ids (window.cpp); and our dialogs'
// windows, innermost last (dialog_window.cpp).
bool LayerXIsOurs(Window id);
bool LayerXIsOurTopLevel(Window id);
std::vector<Window> LayerXWindows(bool topLevelOnly);
void LayerXForgetWindow(Window id);
const std::vector<Window>& LayerXDialogWindows();

// X11's answers to the window system's calls (window_system.h), one file each
// by concern; x11/window_system.cpp puts them in the table.
bool LayerXConnected();
unsigned long LayerXCreateWindow(const WindowRequest& request, std::string& xError);  // window.cpp
void LayerXDestroyWindow(unsigned long id);
bool LayerXWindowExists(unsigned long id, std::string& xError);
bool LayerXIsMapped(unsigned long id);
void LayerXMapWindow(unsigned long id, bool raise, bool focus);
void LayerXUnmapWindow(unsigned long id);
bool LayerXWindowRect(unsigned long id, RECT& rect, std::string& xError);
unsigned long LayerXForegroundWindow();
bool LayerXHasGlFormat();  // glx_context.cpp
void* LayerXCreateGlContext();
bool LayerXMakeCurrent(unsigned long id, void* context);
void LayerXDeleteGlContext(void* context);
bool LayerXSwapBuffers(unsigned long id);
void LayerXSetCursor(bool arrow);  // cursor.cpp
bool LayerXCursorPos(POINT& point);
LONG LayerXSwitchMode(DWORD width, DWORD height);  // display_mode.cpp
LONG LayerXRestoreMode();
void LayerXHoldScreen(unsigned long fullScreenWindow);
void LayerXReleaseScreen();
void LayerXPumpEvents();  // events.cpp
unsigned long LayerXCreateDialogWindow(unsigned long owner, const DialogPlacement& placement, int width, int height,
                                       const std::string& caption);  // dialog_window.cpp
void LayerXShowDialogWindow(unsigned long id);
void LayerXCloseDialogWindow(unsigned long id, unsigned long owner, bool destroyed);
void LayerXShowDialogImage(unsigned long id, const std::uint32_t* pixels, int width, int height, int stride);
double LayerXFontDotsPerInch();
void LayerXDialogScreenSize(unsigned long owner, int& width, int& height);
bool LayerXNextDialogEvent(DialogEvent& event);
void LayerXWaitForDialogEvents(int timeoutMs);
