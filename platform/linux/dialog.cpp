// Modal dialogs from dialog templates, drawn on X11 with Xft: push buttons,
// static text and icons laid out in dialog units of the template's font.
#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "dialog_template.h"
#include "layer.h"
#include "little_endian.h"
#include "win32_names.h"
#include "x11_state.h"

namespace {

struct Dialog {
  Window window = 0;
  DialogTemplate layout;
  DLGPROC procedure = nullptr;
  int baseX = 6, baseY = 13;
  int focus = -1;    // item index
  int pressed = -1;  // item index under a held mouse button
  bool ended = false;
  bool destroyed = false;  // by another client
  INT_PTR result = 0;
  XftFont* font = nullptr;
};
std::vector<Dialog*> open;  // innermost last

// Dialog units to pixels.
int Px(const Dialog& dialog, int x) { return (x * dialog.baseX + 2) / 4; }
int Py(const Dialog& dialog, int y) { return (y * dialog.baseY + 4) / 8; }

bool IsButton(const DialogItem& item) { return item.classOrdinal == buttonClass; }
bool IsDefaultButton(const DialogItem& item) {
  return IsButton(item) && (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
}

XRectangle ItemRect(const Dialog& dialog, const DialogItem& item) {
  return XRectangle{static_cast<short>(Px(dialog, item.x)), static_cast<short>(Py(dialog, item.y)),
                    static_cast<unsigned short>(Px(dialog, item.cx)), static_cast<unsigned short>(Py(dialog, item.cy))};
}

unsigned long Colour(Display* d, const char* name) {
  XColor colour, exact;
  XAllocNamedColor(d, DefaultColormap(d, DefaultScreen(d)), name, &colour, &exact);
  return colour.pixel;
}

int TextWidth(Display* d, XftFont* font, const std::string& text) {
  XGlyphInfo extents;
  XftTextExtentsUtf8(d, font, reinterpret_cast<const FcChar8*>(text.data()), static_cast<int>(text.size()), &extents);
  return extents.xOff;
}

// The icon resource named by number, drawn with its mask: 32 x 32 4-bit images only.
void DrawIcon(Display* d, Window w, GC gc, WORD groupId, int left, int top) {
  DWORD size = 0;
  // The group's directory: a 6-byte header, then 14-byte entries ending in the image's id.
  const BYTE* group = LayerResource(MAKEINTRESOURCEA(groupId), RT_GROUP_ICON, &size);
  if (group == nullptr || size < 20) return;
  WORD imageId = ReadLe16(group + 18);
  const BYTE* image = LayerResource(MAKEINTRESOURCEA(imageId), RT_ICON, &size);
  if (image == nullptr || size < 40 + 64 + 512 + 128) return;
  if (ReadLe16(image + 14) != 4 || ReadLe32(image + 4) != 32) return;
  const BYTE* palette = image + 40;
  const BYTE* colours = palette + 64;
  const BYTE* mask = colours + 512;
  for (int row = 0; row < 32; ++row) {
    for (int col = 0; col < 32; ++col) {
      int stored = 31 - row;  // bottom row first
      if ((mask[stored * 4 + col / 8] >> (7 - col % 8)) & 1) continue;
      BYTE pair = colours[stored * 16 + col / 2];
      int index = col % 2 == 0 ? pair >> 4 : pair & 0xF;
      const BYTE* entry = palette + 4 * index;
      XSetForeground(d, gc, static_cast<unsigned long>(entry[2]) << 16 | entry[1] << 8 | entry[0]);
      XDrawPoint(d, w, gc, left + col, top + row);
    }
  }
}

void Draw(Display* d, Dialog& dialog) {
  int screen = DefaultScreen(d);
  GC gc = XCreateGC(d, dialog.window, 0, nullptr);
  XftDraw* draw = XftDrawCreate(d, dialog.window, DefaultVisual(d, screen), DefaultColormap(d, screen));
  XftColor black;
  XftColorAllocName(d, DefaultVisual(d, screen), DefaultColormap(d, screen), "black", &black);
  XClearWindow(d, dialog.window);
  for (std::size_t i = 0; i < dialog.layout.items.size(); ++i) {
    const DialogItem& item = dialog.layout.items[i];
    XRectangle r = ItemRect(dialog, item);
    if (IsButton(item)) {
      XSetForeground(d, gc, Colour(d, "black"));
      XSetLineAttributes(d, gc, IsDefaultButton(item) ? 2 : 1, LineSolid, CapButt, JoinMiter);
      XDrawRectangle(d, dialog.window, gc, r.x, r.y, r.width - 1u, r.height - 1u);
      if (static_cast<int>(i) == dialog.focus) {
        XSetLineAttributes(d, gc, 1, LineOnOffDash, CapButt, JoinMiter);
        XDrawRectangle(d, dialog.window, gc, r.x + 3, r.y + 3, r.width - 7u, r.height - 7u);
      }
      int width = TextWidth(d, dialog.font, item.text);
      int textX = r.x + (r.width - width) / 2;
      int textY = r.y + (r.height + dialog.font->ascent - dialog.font->descent) / 2;
      XftDrawStringUtf8(draw, &black, dialog.font, textX, textY, reinterpret_cast<const FcChar8*>(item.text.data()),
                        static_cast<int>(item.text.size()));
    } else if ((item.style & SS_TYPEMASK) == SS_ICON) {
      if ((item.style & SS_SUNKEN) != 0) {
        XSetLineAttributes(d, gc, 1, LineSolid, CapButt, JoinMiter);
        XSetForeground(d, gc, Colour(d, "gray50"));
        XDrawLine(d, dialog.window, gc, r.x, r.y, r.x + r.width - 1, r.y);
        XDrawLine(d, dialog.window, gc, r.x, r.y, r.x, r.y + r.height - 1);
        XSetForeground(d, gc, Colour(d, "white"));
        XDrawLine(d, dialog.window, gc, r.x, r.y + r.height - 1, r.x + r.width - 1, r.y + r.height - 1);
        XDrawLine(d, dialog.window, gc, r.x + r.width - 1, r.y, r.x + r.width - 1, r.y + r.height - 1);
      }
      if (item.textIsOrdinal) DrawIcon(d, dialog.window, gc, item.textOrdinal, r.x + 1, r.y + 1);
    } else {
      XftDrawStringUtf8(draw, &black, dialog.font, r.x, r.y + dialog.font->ascent,
                        reinterpret_cast<const FcChar8*>(item.text.data()), static_cast<int>(item.text.size()));
    }
  }
  XftColorFree(d, DefaultVisual(d, screen), DefaultColormap(d, screen), &black);
  XftDrawDestroy(draw);
  XFreeGC(d, gc);
  XFlush(d);
}

HWND DialogHandle(const Dialog& dialog) { return LayerHandle(dialog.window); }

void End(Dialog& dialog, INT_PTR result) {
  if (dialog.ended) return;
  dialog.ended = true;
  dialog.result = result;
}

// Waits for X or for an end request from a signal.
void WaitForEvents(Display* d) {
  pollfd waits[2] = {{ConnectionNumber(d), POLLIN, 0}, {LayerEndRequestFd(), POLLIN, 0}};
  poll(waits, waits[1].fd >= 0 ? 2 : 1, -1);
}

void Command(Dialog& dialog, WORD id) { dialog.procedure(DialogHandle(dialog), WM_COMMAND, MAKEWPARAM(id, 0), 0); }

void MoveFocus(Display* d, Dialog& dialog, int step) {
  int count = static_cast<int>(dialog.layout.items.size());
  for (int k = 1; k <= count; ++k) {
    int i = ((dialog.focus < 0 ? (step > 0 ? -1 : 0) : dialog.focus) + step * k + count * 2) % count;
    const DialogItem& item = dialog.layout.items[static_cast<std::size_t>(i)];
    if ((item.style & WS_TABSTOP) != 0 && IsButton(item)) {
      dialog.focus = i;
      Draw(d, dialog);
      return;
    }
  }
}

int ItemAt(const Dialog& dialog, int px, int py) {
  for (std::size_t i = 0; i < dialog.layout.items.size(); ++i) {
    XRectangle r = ItemRect(dialog, dialog.layout.items[i]);
    if (IsButton(dialog.layout.items[i]) && px >= r.x && px < r.x + r.width && py >= r.y && py < r.y + r.height)
      return static_cast<int>(i);
  }
  return -1;
}

void HandleDialogEvent(Display* d, Dialog& dialog, XEvent& event) {
  if (event.xany.window != dialog.window) return;
  switch (event.type) {
    case Expose:
      if (event.xexpose.count == 0) Draw(d, dialog);
      break;
    case KeyPress: {
      KeySym sym = XLookupKeysym(&event.xkey, 0);
      if (sym == XK_Return || sym == XK_KP_Enter) {
        WORD id = IDOK;
        for (const DialogItem& item : dialog.layout.items)
          if (IsDefaultButton(item)) id = item.id;
        Command(dialog, id);
      } else if (sym == XK_Escape) {
        Command(dialog, IDCANCEL);
      } else if (sym == XK_Tab || sym == XK_ISO_Left_Tab) {
        MoveFocus(d, dialog, (event.xkey.state & ShiftMask) != 0 || sym == XK_ISO_Left_Tab ? -1 : 1);
      } else if (sym == XK_space && dialog.focus >= 0) {
        Command(dialog, dialog.layout.items[static_cast<std::size_t>(dialog.focus)].id);
      }
      break;
    }
    case ButtonPress:
      if (event.xbutton.button == Button1) dialog.pressed = ItemAt(dialog, event.xbutton.x, event.xbutton.y);
      break;
    case ButtonRelease:
      if (event.xbutton.button == Button1 && dialog.pressed >= 0 &&
          ItemAt(dialog, event.xbutton.x, event.xbutton.y) == dialog.pressed) {
        dialog.focus = dialog.pressed;
        Command(dialog, dialog.layout.items[static_cast<std::size_t>(dialog.pressed)].id);
      }
      dialog.pressed = -1;
      break;
    case ClientMessage:
      // The close box.
      if (LayerIsCloseRequest(event.xclient)) Command(dialog, IDCANCEL);
      break;
    case DestroyNotify:
      // Gone from under us: nothing is left to answer with.
      dialog.destroyed = true;
      End(dialog, IDCANCEL);
      break;
    default: break;
  }
}

// Shows the dialog and runs it until EndDialog; -1 when it cannot be shown.
INT_PTR RunDialog(const DialogTemplate& layout, HWND owner, DLGPROC procedure, LPARAM initParam) {
  Display* d = LayerDisplay();
  if (d == nullptr) return -1;
  Dialog dialog;
  dialog.layout = layout;
  dialog.procedure = procedure;
  int screen = DefaultScreen(d);
  std::string pattern = "sans-serif:size=" + std::to_string(layout.pointSize != 0 ? layout.pointSize : 8);
  dialog.font = XftFontOpenName(d, screen, pattern.c_str());
  if (dialog.font == nullptr) {
    std::fprintf(stderr, "dralin: no sans-serif font for dialogs\n");
    return -1;
  }
  // The dialog base units of the font: average letter width and line height.
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  dialog.baseX = (TextWidth(d, dialog.font, letters) / 26 + 1) / 2;
  dialog.baseY = dialog.font->ascent + dialog.font->descent;

  Window root = RootWindow(d, screen);
  dialog.window = XCreateSimpleWindow(d, root, 0, 0, static_cast<unsigned>(Px(dialog, layout.cx)),
                                      static_cast<unsigned>(Py(dialog, layout.cy)), 0, 0, Colour(d, "#d4d0c8"));
  XSelectInput(d, dialog.window,
               ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);
  XStoreName(d, dialog.window, layout.caption.c_str());
  LayerTakeCloseRequests(dialog.window);
  XErrorTrap trap(d);
  if (owner != nullptr) XSetTransientForHint(d, dialog.window, LayerWindowId(owner));
  XSizeHints hints = {};
  hints.flags = PMinSize | PMaxSize;
  hints.min_width = hints.max_width = Px(dialog, layout.cx);
  hints.min_height = hints.max_height = Py(dialog, layout.cy);
  XSetWMNormalHints(d, dialog.window, &hints);
  XMapRaised(d, dialog.window);
  if (trap.Failed()) XDeleteProperty(d, dialog.window, XA_WM_TRANSIENT_FOR);  // no such owner
  XSetInputFocus(d, dialog.window, RevertToParent, CurrentTime);

  open.push_back(&dialog);
  if (procedure(DialogHandle(dialog), WM_INITDIALOG, 0, initParam) != 0) MoveFocus(d, dialog, 1);
  Draw(d, dialog);
  while (!dialog.ended) {
    if (LayerEndRequested()) {
      // As the close box would; a procedure that ignores it is ended all the same.
      Command(dialog, IDCANCEL);
      End(dialog, IDCANCEL);
      break;
    }
    if (XPending(d) == 0) {
      WaitForEvents(d);
      continue;
    }
    XEvent event;
    XNextEvent(d, &event);
    HandleDialogEvent(d, dialog, event);
  }
  open.pop_back();
  if (!dialog.destroyed) XDestroyWindow(d, dialog.window);
  XSync(d, False);
  XftFontClose(d, dialog.font);
  return dialog.result;
}

INT_PTR CALLBACK MessageBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) EndDialog(dialog, IDOK);
  return FALSE;
}

}  // namespace

std::vector<unsigned long> LayerDialogWindows() {
  std::vector<unsigned long> windows;
  for (const Dialog* running : open) windows.push_back(running->window);
  return windows;
}

INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC dialogProc,
                               LPARAM initParam) {
  INT_PTR result = -1;
  std::string reason;
  DWORD size = 0;
  const BYTE* data = instance == nullptr || instance == LayerModuleInstance()
                         ? LayerResource(templateName, RT_DIALOG, &size)
                         : nullptr;
  DialogTemplate layout;
  if (data == nullptr) {
    reason = "there is no such dialog template";
  } else if (dialogProc == nullptr) {
    reason = "no dialog procedure";
  } else if (ParseDialogTemplate(data, size, layout, reason)) {
    result = RunDialog(layout, owner, dialogProc, initParam);
    if (result == -1) reason = "no X display";
  }
  if (result == -1)
    std::fprintf(stderr, "dralin: cannot show dialog %s: %s\n", TraceResourceName(templateName).c_str(),
                 reason.c_str());
  LayerTrace("DialogBoxParamA(%#lx, %s, %lu, ..., %ld) = %ld", HandleNumber(instance),
             TraceResourceName(templateName).c_str(), LayerWindowId(owner), static_cast<long>(initParam),
             static_cast<long>(result));
  return result;
}

BOOL WINAPI EndDialog(HWND dialog, INT_PTR result) {
  BOOL ok = FALSE;
  for (Dialog* running : open) {
    if (DialogHandle(*running) == dialog && !running->ended) {
      End(*running, result);
      ok = TRUE;
    }
  }
  LayerTrace("EndDialog(%lu, %ld) = %d", LayerWindowId(dialog), static_cast<long>(result), ok);
  return ok;
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  const char* shownCaption = caption != nullptr ? caption : "Error";
  const char* shownText = text != nullptr ? text : "";
  std::fprintf(stderr, "dralin: %s: %s\n", shownCaption, shownText);
  // The text over an OK button, in dialog units of an 8-point font.
  DialogTemplate layout = {};
  layout.caption = shownCaption;
  layout.pointSize = 8;
  short width = static_cast<short>(std::max<std::size_t>(std::string(shownText).size() * 4 + 20, 80));
  layout.cx = width;
  layout.cy = 50;
  layout.items.push_back(DialogItem{WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT, 10, 8, static_cast<short>(width - 20),
                                    10, static_cast<WORD>(IDC_STATIC), staticClass, shownText, false, 0});
  layout.items.push_back(DialogItem{WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                                    static_cast<short>((width - 50) / 2), 28, 50, 14, IDOK, buttonClass, "OK", false,
                                    0});
  if (LayerDisplay() != nullptr) RunDialog(layout, owner, MessageBoxProc, 0);
  LayerTrace("MessageBoxA(%lu, %s, %s, %#x) = %d", LayerWindowId(owner), TraceText(text).c_str(),
             TraceText(caption).c_str(), type, IDOK);
  return IDOK;
}
