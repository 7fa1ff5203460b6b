// What the layer's Win32 side asks of a window system: the one boundary between
// the Win32 semantics (queue, window table, dialogs) and the code that talks to
// a display server. One table of calls for each window system, in a folder of
// its own; the build lists those it has (window_system_list.cpp), and one is
// chosen at the first call. Window ids are the window system's own; an HWND
// carries one in its low 32 bits (LayerWindowId, LayerHandle). Results are Win32's where Win32 has
// them. No call is traced here: the Win32 function that makes it traces.
#pragma once

#include <cstdint>
#include <string>

#include "../win32.h"

// A window the Win32 side asks for: a top-level window (managed), a popup (no
// window manager's frame), or a child of any client's window, named by id.
enum class WindowKind { topLevel, popup, child };
struct WindowRequest {
  WindowKind kind = WindowKind::topLevel;
  unsigned long parent = 0;  // a child's
  int x = 0, y = 0, width = 0, height = 0;
  const char* title = nullptr;
};

// A key pressed in a dialog, as the dialog manager needs it.
enum class DialogKeyName { other, enter, escape, tab, backTab, space, f4, left, right, home, end, backspace, del };
struct DialogKey {
  DialogKeyName key = DialogKeyName::other;   // the key itself, whatever the modifiers
  DialogKeyName edit = DialogKeyName::other;  // what the layout makes of it with them (the edit control's keys)
  // The character the layout types with it, a Unicode code point: 0 for none,
  // U+FFFD for a character of a script that has no code point here.
  std::uint32_t character = 0;
  bool shift = false, control = false, alt = false;
};

// Where a dialog opens, as Windows places one: centred on the monitor of its
// owner (the primary one without), or its top-left corner at an offset from
// the owner's top-left (the screen's origin without one). Either way it is
// kept on the screen.
struct DialogPlacement {
  bool centred = true;
  int x = 0, y = 0;
};

// What happened to a dialog's window. Events of our other windows while a
// dialog runs come as none: their input goes nowhere, as a disabled owner's.
enum class DialogEventKind { none, expose, key, buttonDown, buttonUp, close, destroyed };
struct DialogEvent {
  DialogEventKind kind = DialogEventKind::none;
  unsigned long window = 0;
  int x = 0, y = 0, button = 0;  // buttons: 1 is the left one
  DialogKey key;
};

struct WindowSystem {
  // Named in messages: "no NAME display".
  const char* name;
  // The word DRALIN_WINDOW_SYSTEM chooses it by; null: not the user's to choose.
  const char* choice;
  // The environment variable that names its server (null for none): where it
  // is set, a window system that cannot serve says why.
  const char* variable;
  // A window of another program can be the parent of ours (a preview's).
  bool previews;
  // Its windows live in the window table alone, made though it is never
  // connected (the tests' null window system).
  bool keepsWindows;
  // Whether it can serve this process, asked before it is chosen and on no
  // connection of the one it would use. why: when it can, what it runs on,
  // for the line that says it was taken instead of another; when it cannot,
  // what it lacks, for the line that says so.
  bool (*Available)(std::string& why);
  // The connection, opened at the first call; false (said on stderr once) when
  // there is none.
  bool (*Connected)();

  // Windows, made for the OpenGL format. A failed request gives 0, and a note
  // for the trace in error where the server said why.
  unsigned long (*CreateWindow)(const WindowRequest& request, std::string& error);
  void (*DestroyWindow)(unsigned long id);
  // Whether a window of any client exists; error as above.
  bool (*WindowExists)(unsigned long id, std::string& error);
  bool (*IsMapped)(unsigned long id);
  // raise: on top of its siblings; focus: it takes the keyboard too.
  void (*MapWindow)(unsigned long id, bool raise, bool focus);
  void (*UnmapWindow)(unsigned long id);
  // The outer rectangle on the screen; false when no such window.
  bool (*WindowRect)(unsigned long id, RECT& rect, std::string& error);
  // The window the window manager calls active, of any client; 0 for none.
  unsigned long (*ForegroundWindow)();

  // OpenGL: one double-buffered RGBA format, which every window of ours has.
  bool (*HasGlFormat)();
  // A compatibility context, or null (said on stderr).
  void* (*CreateGlContext)();
  // A null context makes none current.
  bool (*MakeCurrent)(unsigned long id, void* context);
  void (*DeleteGlContext)(void* context);
  // True when the frame went to the X server or compositor; false when the
  // window system dropped it rather than wait for room.
  bool (*SwapBuffers)(unsigned long id);

  // The one cursor of all our windows: the arrow, or none.
  void (*SetCursor)(bool arrow);
  bool (*CursorPos)(POINT& point);

  // The temporary full-screen mode. Claim: one full-screen saver per display (a
  // second one ends here). A switch to a mode of that size on the screen's
  // first output, and the way back; DISP_CHANGE_* results.
  void (*ClaimFullScreen)();
  LONG (*SwitchMode)(DWORD width, DWORD height);
  LONG (*RestoreMode)();
  // While the screen saver runs: the cover of the whole screen below our
  // windows, and the keyboard and pointer grabbed for that window (taken when
  // another program lets go of them). Released: all given back.
  void (*HoldScreen)(unsigned long fullScreenWindow);
  void (*ReleaseScreen)();

  // Turns the events that have arrived into messages of the queue.
  void (*PumpEvents)();

  // Dialogs: a window of that size placed by its owner (any client's, or 0
  // for the screen) and kept on the screen, marked as a dialog for window
  // managers; 0 when it cannot be made. Shown: mapped on top, with the
  // keyboard focus (a window of ours that loses it hears so at once). Closed:
  // the focus back to the owner, else to our window that had it, and gone.
  unsigned long (*CreateDialogWindow)(unsigned long owner, const DialogPlacement& placement, int width, int height,
                                      const std::string& caption);
  void (*ShowDialogWindow)(unsigned long id);
  void (*CloseDialogWindow)(unsigned long id, unsigned long owner, bool destroyed);
  // The dialog's picture: rows of 0x00RRGGBB words, stride bytes apart.
  void (*ShowDialogImage)(unsigned long id, const std::uint32_t* pixels, int width, int height, int stride);
  // The resolution the dialogs' text sizes in points are taken at.
  double (*FontDotsPerInch)();
  // The size of the monitor a centred dialog of that owner (0 for none) opens
  // on; 0 x 0 when the window system cannot tell.
  void (*DialogScreenSize)(unsigned long owner, int& width, int& height);
  // One event that arrived, if any (false without one); the waiting for one,
  // an end request from a signal, or the time-out (-1: none).
  bool (*NextDialogEvent)(DialogEvent& event);
  void (*WaitForDialogEvents)(int timeoutMs);
};

// The window system this process runs on, chosen at the first call; while the
// test controls want no server, the null one, which keeps windows.
const WindowSystem& LayerWindowSystem();

// The process shows a preview inside another program's window: only a window
// system that previews will do. Said by what reads the command line, before
// the first window.
void LayerWindowSystemForPreview();
