// Modal dialogs from dialog templates, drawn on X11 with Xft: push buttons,
// static text and icons laid out in dialog units of the template's font.
#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dialog_template.h"
#include "layer.h"

namespace {

const DWORD defaultPushButton = 0x1, tabStop = 0x00010000, iconStyle = 0x3, sunken = 0x1000;

struct Dialog {
  Window window = 0;
  DialogTemplate layout;
  DLGPROC procedure = nullptr;
  int baseX = 6, baseY = 13;
  int focus = -1;    // item index
  int pressed = -1;  // item index under a held mouse button
  bool ended = false;
  INT_PTR result = 0;
  XftFont* font = nullptr;
};
std::vector<Dialog*> open;  // innermost last

int Px(const Dialog& d, int x) { return (x * d.baseX + 2) / 4; }
int Py(const Dialog& d, int y) { return (y * d.baseY + 4) / 8; }

bool IsButton(const DialogItem& item) { return item.classOrdinal == 0x80; }

XRectangle ItemRect(const Dialog& d, const DialogItem& item) {
  return XRectangle{static_cast<short>(Px(d, item.x)), static_cast<short>(Py(d, item.y)),
                    static_cast<unsigned short>(Px(d, item.cx)), static_cast<unsigned short>(Py(d, item.cy))};
}

unsigned long Colour(Display* x, const char* name) {
  XColor colour, exact;
  XAllocNamedColor(x, DefaultColormap(x, DefaultScreen(x)), name, &colour, &exact);
  return colour.pixel;
}

int TextWidth(Display* x, XftFont* font, const std::string& text) {
  XGlyphInfo extents;
  XftTextExtentsUtf8(x, font, reinterpret_cast<const FcChar8*>(text.data()), static_cast<int>(text.size()), &extents);
  return extents.xOff;
}

// The icon resource named by number, drawn with its mask: 4-bit images only.
void DrawIcon(Display* x, Window w, GC gc, WORD groupId, int left, int top) {
  DWORD size = 0;
  const BYTE* g = LayerResource(MAKEINTRESOURCEA(groupId), RT_GROUP_ICON, &size);
  if (g == nullptr || size < 20) return;
  WORD imageId = static_cast<WORD>(g[18] | g[19] << 8);
  const BYTE* p = LayerResource(MAKEINTRESOURCEA(imageId), RT_ICON, &size);
  if (p == nullptr || size < 40 + 64 + 512 + 128) return;
  if (p[14] != 4 || p[4] != 32) return;
  const BYTE* palette = p + 40;
  const BYTE* colours = palette + 64;
  const BYTE* mask = colours + 512;
  for (int row = 0; row < 32; ++row) {
    for (int col = 0; col < 32; ++col) {
      int stored = 31 - row;  // bottom row first
      if ((mask[stored * 4 + col / 8] >> (7 - col % 8)) & 1) continue;
      BYTE pair = colours[stored * 16 + col / 2];
      int index = col % 2 == 0 ? pair >> 4 : pair & 0xF;
      const BYTE* entry = palette + 4 * index;
      XSetForeground(x, gc, static_cast<unsigned long>(entry[2]) << 16 | entry[1] << 8 | entry[0]);
      XDrawPoint(x, w, gc, left + col, top + row);
    }
  }
}

void Draw(Display* x, Dialog& d) {
  int screen = DefaultScreen(x);
  GC gc = XCreateGC(x, d.window, 0, nullptr);
  XftDraw* draw = XftDrawCreate(x, d.window, DefaultVisual(x, screen), DefaultColormap(x, screen));
  XftColor black;
  XftColorAllocName(x, DefaultVisual(x, screen), DefaultColormap(x, screen), "black", &black);
  XClearWindow(x, d.window);
  for (std::size_t i = 0; i < d.layout.items.size(); ++i) {
    const DialogItem& item = d.layout.items[i];
    XRectangle r = ItemRect(d, item);
    if (IsButton(item)) {
      XSetForeground(x, gc, Colour(x, "black"));
      bool isDefault = (item.style & 0xF) == defaultPushButton;
      XSetLineAttributes(x, gc, isDefault ? 2 : 1, LineSolid, CapButt, JoinMiter);
      XDrawRectangle(x, d.window, gc, r.x, r.y, r.width - 1u, r.height - 1u);
      if (static_cast<int>(i) == d.focus) {
        XSetLineAttributes(x, gc, 1, LineOnOffDash, CapButt, JoinMiter);
        XDrawRectangle(x, d.window, gc, r.x + 3, r.y + 3, r.width - 7u, r.height - 7u);
      }
      int width = TextWidth(x, d.font, item.text);
      int textX = r.x + (r.width - width) / 2;
      int textY = r.y + (r.height + d.font->ascent - d.font->descent) / 2;
      XftDrawStringUtf8(draw, &black, d.font, textX, textY, reinterpret_cast<const FcChar8*>(item.text.data()),
                        static_cast<int>(item.text.size()));
    } else if ((item.style & 0xF) == iconStyle) {
      if ((item.style & sunken) != 0) {
        XSetLineAttributes(x, gc, 1, LineSolid, CapButt, JoinMiter);
        XSetForeground(x, gc, Colour(x, "gray50"));
        XDrawLine(x, d.window, gc, r.x, r.y, r.x + r.width - 1, r.y);
        XDrawLine(x, d.window, gc, r.x, r.y, r.x, r.y + r.height - 1);
        XSetForeground(x, gc, Colour(x, "white"));
        XDrawLine(x, d.window, gc, r.x, r.y + r.height - 1, r.x + r.width - 1, r.y + r.height - 1);
        XDrawLine(x, d.window, gc, r.x + r.width - 1, r.y, r.x + r.width - 1, r.y + r.height - 1);
      }
      if (item.textIsOrdinal) DrawIcon(x, d.window, gc, item.textOrdinal, r.x + 1, r.y + 1);
    } else {
      XftDrawStringUtf8(draw, &black, d.font, r.x, r.y + d.font->ascent,
                        reinterpret_cast<const FcChar8*>(item.text.data()), static_cast<int>(item.text.size()));
    }
  }
  XftColorFree(x, DefaultVisual(x, screen), DefaultColormap(x, screen), &black);
  XftDrawDestroy(draw);
  XFreeGC(x, gc);
  XFlush(x);
}

HWND Handle(const Dialog& d) { return LayerHandle(d.window); }

void Command(Dialog& d, WORD id) { d.procedure(Handle(d), WM_COMMAND, MAKEWPARAM(id, 0), 0); }

void MoveFocus(Display* x, Dialog& d, int step) {
  int count = static_cast<int>(d.layout.items.size());
  for (int k = 1; k <= count; ++k) {
    int i = ((d.focus < 0 ? (step > 0 ? -1 : 0) : d.focus) + step * k + count * 2) % count;
    const DialogItem& item = d.layout.items[static_cast<std::size_t>(i)];
    if ((item.style & tabStop) != 0 && IsButton(item)) {
      d.focus = i;
      Draw(x, d);
      return;
    }
  }
}

int ItemAt(const Dialog& d, int px, int py) {
  for (std::size_t i = 0; i < d.layout.items.size(); ++i) {
    XRectangle r = ItemRect(d, d.layout.items[i]);
    if (IsButton(d.layout.items[i]) && px >= r.x && px < r.x + r.width && py >= r.y && py < r.y + r.height)
      return static_cast<int>(i);
  }
  return -1;
}

void Handle(Display* x, Dialog& d, XEvent& event) {
  if (event.xany.window != d.window) return;
  switch (event.type) {
    case Expose:
      if (event.xexpose.count == 0) Draw(x, d);
      break;
    case KeyPress: {
      KeySym sym = XLookupKeysym(&event.xkey, 0);
      if (sym == XK_Return || sym == XK_KP_Enter) {
        WORD id = IDOK;
        for (const DialogItem& item : d.layout.items)
          if (IsButton(item) && (item.style & 0xF) == defaultPushButton) id = item.id;
        Command(d, id);
      } else if (sym == XK_Escape) {
        Command(d, IDCANCEL);
      } else if (sym == XK_Tab || sym == XK_ISO_Left_Tab) {
        MoveFocus(x, d, (event.xkey.state & ShiftMask) != 0 || sym == XK_ISO_Left_Tab ? -1 : 1);
      } else if (sym == XK_space && d.focus >= 0) {
        Command(d, d.layout.items[static_cast<std::size_t>(d.focus)].id);
      }
      break;
    }
    case ButtonPress:
      if (event.xbutton.button == Button1) d.pressed = ItemAt(d, event.xbutton.x, event.xbutton.y);
      break;
    case ButtonRelease:
      if (event.xbutton.button == Button1 && d.pressed >= 0 && ItemAt(d, event.xbutton.x, event.xbutton.y) == d.pressed) {
        d.focus = d.pressed;
        Command(d, d.layout.items[static_cast<std::size_t>(d.pressed)].id);
      }
      d.pressed = -1;
      break;
    case ClientMessage:
      // The close box.
      if (static_cast<Atom>(event.xclient.data.l[0]) == XInternAtom(x, "WM_DELETE_WINDOW", False)) Command(d, IDCANCEL);
      break;
    default:
      break;
  }
}

// Shows the dialog and runs it until EndDialog; -1 when it cannot be shown.
INT_PTR RunDialog(const DialogTemplate& layout, HWND owner, DLGPROC procedure, LPARAM initParam) {
  Display* x = LayerDisplay();
  if (x == nullptr) return -1;
  Dialog d;
  d.layout = layout;
  d.procedure = procedure;
  int screen = DefaultScreen(x);
  std::string pattern = "sans-serif:size=" + std::to_string(layout.pointSize != 0 ? layout.pointSize : 8);
  d.font = XftFontOpenName(x, screen, pattern.c_str());
  if (d.font == nullptr) {
    std::fprintf(stderr, "dralin: no sans-serif font for dialogs\n");
    return -1;
  }
  // The dialog base units of the font: average letter width and line height.
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  d.baseX = (TextWidth(x, d.font, letters) / 26 + 1) / 2;
  d.baseY = d.font->ascent + d.font->descent;

  Window root = RootWindow(x, screen);
  d.window = XCreateSimpleWindow(x, root, 0, 0, static_cast<unsigned>(Px(d, layout.cx)),
                                 static_cast<unsigned>(Py(d, layout.cy)), 0, 0, Colour(x, "#d4d0c8"));
  XSelectInput(x, d.window, ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);
  XStoreName(x, d.window, layout.caption.c_str());
  Atom deleteWindow = XInternAtom(x, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(x, d.window, &deleteWindow, 1);
  unsigned long before = LayerXErrors();
  if (owner != nullptr) XSetTransientForHint(x, d.window, LayerWindowId(owner));
  XSizeHints hints = {};
  hints.flags = PMinSize | PMaxSize;
  hints.min_width = hints.max_width = Px(d, layout.cx);
  hints.min_height = hints.max_height = Py(d, layout.cy);
  XSetWMNormalHints(x, d.window, &hints);
  XMapRaised(x, d.window);
  XSync(x, False);
  if (LayerXErrors() != before) XDeleteProperty(x, d.window, XA_WM_TRANSIENT_FOR);  // no such owner
  XSetInputFocus(x, d.window, RevertToParent, CurrentTime);

  open.push_back(&d);
  if (procedure(Handle(d), WM_INITDIALOG, 0, initParam) != 0) MoveFocus(x, d, 1);
  Draw(x, d);
  while (!d.ended) {
    XEvent event;
    XNextEvent(x, &event);
    Handle(x, d, event);
  }
  open.pop_back();
  XDestroyWindow(x, d.window);
  XSync(x, False);
  XftFontClose(x, d.font);
  return d.result;
}

INT_PTR CALLBACK MessageBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) EndDialog(dialog, IDOK);
  return FALSE;
}

}  // namespace

INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC dialogProc, LPARAM initParam) {
  INT_PTR result = -1;
  std::string reason;
  DWORD size = 0;
  const BYTE* data =
      instance == nullptr || instance == LayerModuleInstance() ? LayerResource(templateName, RT_DIALOG, &size) : nullptr;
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
    std::fprintf(stderr, "dralin: cannot show dialog %s: %s\n", TraceResourceName(templateName).c_str(), reason.c_str());
  LayerTrace("DialogBoxParamA(%#lx, %s, %lu, ..., %ld) = %ld",
             static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(instance)), TraceResourceName(templateName).c_str(),
             LayerWindowId(owner), static_cast<long>(initParam), static_cast<long>(result));
  return result;
}

BOOL WINAPI EndDialog(HWND dialog, INT_PTR result) {
  BOOL ok = FALSE;
  for (Dialog* d : open) {
    if (Handle(*d) == dialog && !d->ended) {
      d->ended = true;
      d->result = result;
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
  layout.items.push_back(DialogItem{0x50020000, 10, 8, static_cast<short>(width - 20), 10, 0xFFFF, 0x82, shownText, false, 0});
  layout.items.push_back(
      DialogItem{0x50010001, static_cast<short>((width - 50) / 2), 28, 50, 14, IDOK, 0x80, "OK", false, 0});
  if (LayerDisplay() != nullptr) RunDialog(layout, owner, MessageBoxProc, 0);
  LayerTrace("MessageBoxA(%lu, %s, %s, %#x) = %d", LayerWindowId(owner), TraceText(text).c_str(),
             TraceText(caption).c_str(), type, IDOK);
  return IDOK;
}
