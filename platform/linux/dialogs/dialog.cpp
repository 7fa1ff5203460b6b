// Modal dialogs from dialog templates: push buttons, single-line edit controls,
// static text and icons laid out in dialog units of the template's font, with
// the dialog functions, focus and timers of Win32. Texts are Windows-1252, as
// the A functions have them. The window system shows the dialog's window and
// brings its events; dialog_drawing.cpp draws it, edit_control.cpp edits.
#include <sys/prctl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../code_page.h"
#include "dialog.h"
#include "../layer.h"
#include "static_text.h"
#include "../win32_names.h"

const char refusedNote[] = "This character cannot be typed here.";

namespace {

// What the trace shows for the text of an ES_PASSWORD control, and for its length.
const char hiddenText[] = "\"***\"";
const char hiddenNumber[] = "***";
// The refused-key note goes with the next key or click, or after this long.
const DWORD noteMs = 5000;

// Control handles have the top bit set, which no window id has (X's are 29
// bits), so they never name a window nor a window of the window table.
const unsigned long controlHandleBit = 0x80000000ul;
unsigned long lastControlSerial = 0;

std::vector<Dialog*> open;  // innermost last

struct Timer {
  HWND window;
  UINT_PTR id;
  UINT interval;
  DWORD due;  // tick count
  TIMERPROC procedure;
};
std::vector<Timer> timers;

bool CanFocus(const Dialog& dialog, int index) {
  const DialogItem& item = Item(dialog, index);
  return (IsButton(item) || IsEdit(item)) && dialog.controls[static_cast<std::size_t>(index)].enabled;
}

bool IsTabStop(const Dialog& dialog, int index) {
  return CanFocus(dialog, index) && (Item(dialog, index).style & WS_TABSTOP) != 0;
}

HWND DialogHandle(const Dialog& dialog) { return LayerHandle(dialog.window); }

Dialog* FindDialog(HWND handle) {
  for (Dialog* running : open)
    if (handle != nullptr && DialogHandle(*running) == handle) return running;
  return nullptr;
}

// The first control of that id, or -1.
int ItemWithId(const Dialog& dialog, int id) {
  for (int i = 0; i < Count(dialog); ++i)
    if (Item(dialog, i).id == static_cast<WORD>(id)) return i;
  return -1;
}

bool FindControl(HWND handle, Dialog*& dialog, int& index) {
  if ((HandleNumber(handle) & controlHandleBit) == 0) return false;
  for (Dialog* running : open) {
    for (int i = 0; i < Count(*running); ++i) {
      if (ControlAt(*running, i).handle == handle) {
        dialog = running;
        index = i;
        return true;
      }
    }
  }
  return false;
}

HWND NewControlHandle() {
  lastControlSerial = (lastControlSerial + 1) & ~controlHandleBit;
  if (lastControlSerial == 0) lastControlSerial = 1;
  return LayerHandle(controlHandleBit | lastControlSerial);
}

void End(Dialog& dialog, INT_PTR result) {
  if (dialog.ended) return;
  dialog.ended = true;
  dialog.result = result;
}

void Press(Dialog& dialog, int index) {
  if (index >= 0 && ControlAt(dialog, index).enabled) Command(dialog, Item(dialog, index).id);
}

void FocusItem(Dialog& dialog, int index) {
  if (index != dialog.noteFor) HideNote(dialog);
  dialog.focus = index;
  Draw(dialog);
}

// Tab and Shift+Tab: the next or previous tab stop, round the end.
void MoveFocus(Dialog& dialog, int step) {
  int count = Count(dialog);
  for (int k = 1; k <= count; ++k) {
    int i = ((dialog.focus < 0 ? (step > 0 ? -1 : 0) : dialog.focus) + step * k + count * 2) % count;
    if (IsTabStop(dialog, i)) {
      FocusItem(dialog, i);
      return;
    }
  }
}

int FirstTabStop(const Dialog& dialog) {
  for (int i = 0; i < Count(dialog); ++i)
    if (IsTabStop(dialog, i)) return i;
  return -1;
}

// The enabled button or edit control under a point of the dialog, or -1.
int ItemAt(const Dialog& dialog, int px, int py) {
  for (int i = 0; i < Count(dialog); ++i) {
    CanvasRect r = ItemRect(dialog, Item(dialog, i));
    if (CanFocus(dialog, i) && px >= r.x && px < r.x + r.width && py >= r.y && py < r.y + r.height) return i;
  }
  return -1;
}

// Esc, and SC_CLOSE from the close box, the window manager's close request or
// Alt+F4: IDCANCEL, unless the dialog's Cancel button is disabled, which makes
// them no way out, as on Windows.
void CancelCommand(Dialog& dialog) {
  int cancel = ItemWithId(dialog, IDCANCEL);
  if (cancel < 0 || ControlAt(dialog, cancel).enabled) Command(dialog, IDCANCEL);
}

void HandleKey(Dialog& dialog, const DialogKey& key) {
  bool editFocused = dialog.focus >= 0 && IsEdit(Item(dialog, dialog.focus));
  if (key.key == DialogKeyName::f4 && key.alt) {
    // Alt+F4 is the window's close command, also in an edit control.
    CancelCommand(dialog);
  } else if (key.key == DialogKeyName::enter) {
    int button = DefaultButton(dialog);
    // Without a default button Enter still means OK; a disabled one does nothing.
    if (button >= 0)
      Press(dialog, button);
    else
      Command(dialog, IDOK);
  } else if (key.key == DialogKeyName::escape) {
    CancelCommand(dialog);
  } else if (key.key == DialogKeyName::tab || key.key == DialogKeyName::backTab) {
    MoveFocus(dialog, key.shift || key.key == DialogKeyName::backTab ? -1 : 1);
  } else if (editFocused) {
    EditKey(dialog, dialog.focus, key);
  } else if (key.key == DialogKeyName::space && dialog.focus >= 0 && IsPushButton(Item(dialog, dialog.focus))) {
    Press(dialog, dialog.focus);
  }
}

void HandleDialogEvent(Dialog& dialog, const DialogEvent& event) {
  switch (event.kind) {
    case DialogEventKind::expose: Draw(dialog); break;
    case DialogEventKind::key: {
      bool noted = HideNote(dialog);
      HandleKey(dialog, event.key);
      if (noted && dialog.noteFor < 0) Draw(dialog);
      break;
    }
    case DialogEventKind::buttonDown:
      if (HideNote(dialog)) Draw(dialog);
      if (event.button == 1) {
        int index = ItemAt(dialog, event.x, event.y);
        if (index >= 0 && IsEdit(Item(dialog, index))) {
          ControlAt(dialog, index).caret = CaretAt(dialog, index, event.x);
          FocusItem(dialog, index);
        } else {
          dialog.pressed = index;
        }
      }
      break;
    case DialogEventKind::buttonUp:
      if (event.button == 1 && dialog.pressed >= 0 && ItemAt(dialog, event.x, event.y) == dialog.pressed) {
        int pressed = dialog.pressed;
        dialog.pressed = -1;
        FocusItem(dialog, pressed);
        Press(dialog, pressed);
      }
      dialog.pressed = -1;
      break;
    case DialogEventKind::close: CancelCommand(dialog); break;
    case DialogEventKind::destroyed:
      // Gone from under us: nothing is left to answer with.
      dialog.destroyed = true;
      End(dialog, IDCANCEL);
      break;
    default: break;
  }
}

// While a dialog runs, the innermost one takes input and the dialogs under it
// still draw; the window system drops our other windows' input.
void DispatchEvent(const DialogEvent& event) {
  for (Dialog* running : open) {
    if (event.kind == DialogEventKind::none || event.window != running->window) continue;
    if (running == open.back()) {
      HandleDialogEvent(*running, event);
    } else if (event.kind == DialogEventKind::expose) {
      Draw(*running);
    } else if (event.kind == DialogEventKind::destroyed) {
      running->destroyed = true;
      End(*running, IDCANCEL);
    }
    return;
  }
}

long TicksUntil(DWORD due, DWORD now) { return static_cast<std::int32_t>(due - now); }

// Calls the first timer that is due, if any; WM_TIMER waits for the X events,
// as it comes after input on Windows.
bool FireDueTimer() {
  DWORD now = LayerTickCount();
  for (Timer& timer : timers) {
    if (TicksUntil(timer.due, now) > 0) continue;
    timer.due = now + timer.interval;
    // A copy: the procedure may set or kill timers.
    Timer fired = timer;
    if (fired.procedure != nullptr) {
      fired.procedure(fired.window, WM_TIMER, fired.id, now);
    } else if (Dialog* dialog = FindDialog(fired.window)) {
      dialog->procedure(fired.window, WM_TIMER, fired.id, 0);
    }
    return true;
  }
  return false;
}

// Takes away the notes whose time is up; true when one went.
bool ExpireNotes() {
  DWORD now = LayerTickCount();
  for (Dialog* running : open) {
    if (running->noteFor < 0 || TicksUntil(running->noteUntil, now) > 0) continue;
    HideNote(*running);
    Draw(*running);
    return true;
  }
  return false;
}

// Milliseconds until the nearest timer or note is due, or -1 without one.
int NextTimerWait() {
  DWORD now = LayerTickCount();
  long wait = -1;
  auto nearer = [&](DWORD due) {
    long until = std::max(0L, TicksUntil(due, now));
    if (wait < 0 || until < wait) wait = until;
  };
  for (const Timer& timer : timers) nearer(timer.due);
  for (const Dialog* running : open)
    if (running->noteFor >= 0) nearer(running->noteUntil);
  return static_cast<int>(wait);
}

void ForgetTimers(HWND window) {
  timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.window == window; }),
               timers.end());
}

void MakeControls(Dialog& dialog) {
  dialog.controls.resize(dialog.layout.items.size());
  for (int i = 0; i < Count(dialog); ++i) {
    DialogItem& item = dialog.layout.items[static_cast<std::size_t>(i)];
    Control& control = ControlAt(dialog, i);
    control.handle = NewControlHandle();
    control.enabled = (item.style & WS_DISABLED) == 0;
    if (IsEdit(item)) {
      // The template's text moves into the buffer, so it lives in one place.
      std::size_t length = std::min(item.text.size(), static_cast<std::size_t>(editCapacity - 1));
      std::memcpy(control.text, item.text.data(), length);
      control.length = static_cast<int>(length);
      item.text.clear();
    }
  }
}

bool HasPasswordField(const DialogTemplate& layout) {
  return std::any_of(layout.items.begin(), layout.items.end(), [](const DialogItem& item) { return IsPassword(item); });
}

// While a password can be typed, no other process of the user may trace this
// one or read its memory, nor a core dump show it.
class NotDumpable {
 public:
  explicit NotDumpable(bool secret) {
    if (!secret) return;
    was_ = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  }
  // 1 is the only other value prctl may set; 2 (suid_dumpable) is the kernel's.
  ~NotDumpable() {
    if (was_ == 1) prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
  }
  NotDumpable(const NotDumpable&) = delete;
  NotDumpable& operator=(const NotDumpable&) = delete;

 private:
  int was_ = -1;
};

// Shows the dialog and runs it until EndDialog; -1 and the reason when it
// cannot be shown. fit, when given, sizes the template to its texts once the
// font is known.
INT_PTR RunDialog(const DialogTemplate& layout, HINSTANCE instance, HWND owner, DLGPROC procedure, LPARAM initParam,
                  std::string& reason, void (*fit)(Dialog&) = nullptr) {
  const WindowSystem& system = LayerWindowSystem();
  if (!system.Connected()) {
    reason = std::string("no ") + system.name + " display";
    return -1;
  }
  NotDumpable secret(HasPasswordField(layout));
  Dialog dialog;
  dialog.layout = layout;
  dialog.instance = instance;
  dialog.owner = owner;
  dialog.procedure = procedure;
  dialog.font = CanvasOpenFont(layout.pointSize != 0 ? layout.pointSize : 8, system.FontDotsPerInch(), reason);
  if (dialog.font == nullptr) return -1;
  // The dialog base units of the font: average letter width and line height.
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  dialog.baseX = (CanvasTextWidth(dialog.font, letters.data(), static_cast<int>(letters.size())) / 26 + 1) / 2;
  dialog.baseY = CanvasAscent(dialog.font) + CanvasDescent(dialog.font);
  if (fit != nullptr) fit(dialog);

  int width = std::max(1, Px(dialog, dialog.layout.cx)), height = std::max(1, Py(dialog, dialog.layout.cy));
  dialog.canvas = CanvasCreate(width, height);
  if (dialog.canvas == nullptr) {
    reason = "no memory for its picture";
    CanvasCloseFont(dialog.font);
    return -1;
  }
  // The template's position is in the same dialog units as its size.
  DialogPlacement placement;
  placement.centred = (layout.style & DS_CENTER) != 0;
  placement.x = Px(dialog, layout.x);
  placement.y = Py(dialog, layout.y);
  dialog.window = system.CreateDialogWindow(LayerWindowId(owner), placement, width, height, layout.caption);
  MakeControls(dialog);

  open.push_back(&dialog);
  // As on Windows the dialog shows only after WM_INITDIALOG, and not at all
  // when that already ended it; TRUE gives the focus to the first tab stop.
  int first = FirstTabStop(dialog);
  HWND firstHandle = first >= 0 ? ControlAt(dialog, first).handle : nullptr;
  if (procedure(DialogHandle(dialog), WM_INITDIALOG, reinterpret_cast<WPARAM>(firstHandle), initParam) != 0)
    dialog.focus = FirstTabStop(dialog);
  if (!dialog.ended) {
    system.ShowDialogWindow(dialog.window);
    dialog.shown = true;
    Draw(dialog);
  }
  while (!dialog.ended) {
    if (LayerEndRequested()) {
      // As the close box would; a procedure that ignores it is ended all the same.
      Command(dialog, IDCANCEL);
      End(dialog, IDCANCEL);
      break;
    }
    DialogEvent event;
    if (system.NextDialogEvent(event)) {
      DispatchEvent(event);
      explicit_bzero(&event, sizeof event);
      continue;
    }
    if (FireDueTimer() || ExpireNotes()) continue;
    system.WaitForDialogEvents(NextTimerWait());
  }
  open.pop_back();
  ForgetTimers(DialogHandle(dialog));
  system.CloseDialogWindow(dialog.window, LayerWindowId(owner), dialog.destroyed);
  for (Control& control : dialog.controls) explicit_bzero(control.text, sizeof control.text);
  CanvasDestroy(dialog.canvas);
  CanvasCloseFont(dialog.font);
  return dialog.result;
}

// A message box's room, in dialog units: its text's margins, and its OK button.
const int boxMargin = 10, boxTop = 8, boxGap = 12, boxBottom = 8, boxButtonWidth = 50, boxButtonHeight = 14,
          boxMinWidth = 80;
// A box is at most this fraction of its monitor's width, as on Windows; the
// screen of a VGA card where the window system cannot tell its monitor.
const int boxWidthShare[2] = {5, 8};
const int fallbackScreenWidth = 640, fallbackScreenHeight = 480;

// Pixels to the dialog units that give at least as many.
int UnitsX(const Dialog& dialog, int pixels) { return (pixels * 4 + dialog.baseX - 1) / std::max(1, dialog.baseX); }

// As MessageBoxA sizes its box: as wide as its text's longest line (and its
// caption), up to its share of the monitor, then the text broken into lines
// at that width and the box as tall as they are, within the monitor's height.
void FitMessageBox(Dialog& dialog) {
  DialogTemplate& layout = dialog.layout;
  DialogItem& text = layout.items[0];
  DialogItem& button = layout.items[1];
  int screenWidth = 0, screenHeight = 0;
  LayerWindowSystem().DialogScreenSize(LayerWindowId(dialog.owner), screenWidth, screenHeight);
  if (screenWidth <= 0 || screenHeight <= 0) {
    screenWidth = fallbackScreenWidth;
    screenHeight = fallbackScreenHeight;
  }
  MeasureText measure = [&](std::string_view line) {
    return CanvasTextWidth(dialog.font, line.data(), static_cast<int>(line.size()));
  };
  int natural = measure(layout.caption);
  for (const std::string& line : BreakText(text.text, 1 << 20, 1 << 20, false, measure))
    natural = std::max(natural, measure(line));
  int margins = Px(dialog, 2 * boxMargin);
  int widest = screenWidth * boxWidthShare[0] / boxWidthShare[1] - margins;
  // The control keeps its last column free of text (dialog_drawing.cpp).
  int textUnits = UnitsX(dialog, std::max(1, std::min(natural, widest)) + 1);
  layout.cx = static_cast<short>(std::max(boxMinWidth, textUnits + 2 * boxMargin));
  text.cx = static_cast<short>(layout.cx - 2 * boxMargin);
  // A line is 8 dialog units tall, the font's height; the lines the monitor
  // has no room for are the static control's to cut with its ellipsis.
  int lineHeight = std::max(1, dialog.baseY);
  int rest = Py(dialog, boxTop + boxGap + boxButtonHeight + boxBottom);
  int roomForLines = std::max(1, (screenHeight - rest) / lineHeight);
  int lines = static_cast<int>(BreakText(text.text, Px(dialog, text.cx) - 1, roomForLines, true, measure).size());
  text.y = boxTop;
  text.cy = static_cast<short>(8 * lines);
  button.x = static_cast<short>((layout.cx - boxButtonWidth) / 2);
  button.y = static_cast<short>(text.y + text.cy + boxGap);
  layout.cy = static_cast<short>(button.y + boxButtonHeight + boxBottom);
}

INT_PTR CALLBACK MessageBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) EndDialog(dialog, IDOK);
  return FALSE;
}

// The text of a control as the trace shows it.
std::string TraceControlText(const DialogItem& item, const char* text) {
  return IsPassword(item) ? std::string(hiddenText) : TraceText(text);
}

std::string TraceControlNumber(const DialogItem* item, long number) {
  return item != nullptr && IsPassword(*item) ? std::string(hiddenNumber) : std::to_string(number);
}

int TextLength(const Dialog& dialog, int index) {
  const DialogItem& item = Item(dialog, index);
  return IsEdit(item) ? dialog.controls[static_cast<std::size_t>(index)].length : static_cast<int>(item.text.size());
}

// WM_GETTEXT: up to room - 1 characters and a NUL; the count copied.
int CopyText(const Dialog& dialog, int index, char* out, int room) {
  if (out == nullptr || room <= 0) return 0;
  const DialogItem& item = Item(dialog, index);
  const char* text = IsEdit(item) ? dialog.controls[static_cast<std::size_t>(index)].text : item.text.c_str();
  int count = std::min(TextLength(dialog, index), room - 1);
  std::memcpy(out, text, static_cast<std::size_t>(count));
  out[count] = '\0';
  return count;
}

// WM_SETTEXT: false when an edit control has no room for it; the text is then unchanged.
bool ReplaceText(Dialog& dialog, int index, const char* text) {
  if (text == nullptr) text = "";
  DialogItem& item = dialog.layout.items[static_cast<std::size_t>(index)];
  if (IsEdit(item)) return ReplaceEditText(dialog, index, text);
  item.text = text;
  Draw(dialog);
  return true;
}

// The messages a control answers; the trace's view of lParam and of what was
// written back go to lParamShown and written.
LRESULT ControlMessage(Dialog& dialog, int index, UINT message, WPARAM wParam, LPARAM lParam, std::string& lParamShown,
                       std::string& written) {
  const DialogItem& item = Item(dialog, index);
  Control& control = ControlAt(dialog, index);
  switch (message) {
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lParam);
      lParamShown = TraceControlText(item, text != nullptr ? text : "");
      return ReplaceText(dialog, index, text) ? TRUE : FALSE;
    }
    case WM_GETTEXT: {
      char* out = reinterpret_cast<char*>(lParam);
      int count = CopyText(dialog, index, out, static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFF)));
      written = " [" + TraceControlText(item, out != nullptr && wParam > 0 ? out : "") + "]";
      return count;
    }
    case WM_GETTEXTLENGTH: return TextLength(dialog, index);
    case EM_LIMITTEXT:
      if (!IsEdit(item)) return 0;
      // 0 is the most there is room for; the text already there stays.
      control.limit =
          wParam == 0 || wParam > static_cast<WPARAM>(editCapacity - 1) ? editCapacity - 1 : static_cast<int>(wParam);
      return 0;
    case EM_GETLIMITTEXT: return IsEdit(item) ? control.limit : 0;
    default: return 0;
  }
}

// As on Windows, a dialog's owner is NULL or a window, of any client or a
// control of ours. Without a display RunDialog says why instead.
bool OwnerExists(HWND owner, std::string& error) {
  const WindowSystem& system = LayerWindowSystem();
  Dialog* dialog = nullptr;
  int index = -1;
  if (owner == nullptr || !system.Connected() || FindControl(owner, dialog, index)) return true;
  return system.WindowExists(LayerWindowId(owner), error);
}

// A dialog as its user knows it, by its caption; by its resource name when
// it has none.
std::string DialogName(const DialogTemplate* layout, LPCSTR templateName) {
  if (layout == nullptr || layout->caption.empty()) return "dialog " + TraceResourceName(templateName);
  return std::string(HasPasswordField(*layout) ? "the password dialog \"" : "the dialog \"") +
         Windows1252ToUtf8(layout->caption) + "\"";
}

}  // namespace

// The refused-key note goes with the next key or click, and after a while.
void ShowNote(Dialog& dialog, int index) {
  dialog.noteFor = index;
  dialog.noteUntil = LayerTickCount() + noteMs;
}

bool HideNote(Dialog& dialog) {
  bool shown = dialog.noteFor >= 0;
  dialog.noteFor = -1;
  return shown;
}

bool IsPushButton(const DialogItem& item) {
  DWORD kind = item.style & BS_TYPEMASK;
  return IsButton(item) && (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON);
}

bool IsDefaultButton(const DialogItem& item) {
  return IsButton(item) && (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
}

bool IsPassword(const DialogItem& item) { return IsEdit(item) && (item.style & ES_PASSWORD) != 0; }

CanvasRect ItemRect(const Dialog& dialog, const DialogItem& item) {
  return CanvasRect{Px(dialog, item.x), Py(dialog, item.y), Px(dialog, item.cx), Py(dialog, item.cy)};
}

CanvasRect EditInside(const Dialog& dialog, const DialogItem& item) {
  CanvasRect r = ItemRect(dialog, item);
  return CanvasRect{r.x + editBorder, r.y + editBorder, std::max(0, r.width - 2 * editBorder),
                    std::max(0, r.height - 2 * editBorder)};
}

// The push button that Enter presses: the one with the focus, else the default one.
int DefaultButton(const Dialog& dialog) {
  if (dialog.focus >= 0 && IsPushButton(Item(dialog, dialog.focus))) return dialog.focus;
  for (int i = 0; i < Count(dialog); ++i)
    if (IsDefaultButton(Item(dialog, i))) return i;
  return -1;
}

// WM_COMMAND to the procedure, from the control of that id where there is one.
void Command(Dialog& dialog, WORD id, WORD code) {
  int index = ItemWithId(dialog, id);
  HWND control = index >= 0 ? ControlAt(dialog, index).handle : nullptr;
  dialog.procedure(DialogHandle(dialog), WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
}

std::vector<unsigned long> LayerDialogWindows() {
  std::vector<unsigned long> windows;
  for (const Dialog* running : open) windows.push_back(running->window);
  return windows;
}

INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC dialogProc,
                               LPARAM initParam) {
  INT_PTR result = -1;
  std::string reason, error;
  DWORD size = 0;
  const BYTE* data = LayerResource(instance, templateName, RT_DIALOG, &size);
  DialogTemplate layout;
  bool parsed = false;
  if (data == nullptr) {
    reason = "there is no such dialog template";
  } else if (dialogProc == nullptr) {
    reason = "no dialog procedure";
  } else if (ParseDialogTemplate(data, size, layout, reason)) {
    parsed = true;
    if (!OwnerExists(owner, error)) {
      reason = "its owner " + std::to_string(LayerWindowId(owner)) + " is not a window";
      LayerSetLastError(ERROR_INVALID_WINDOW_HANDLE);
    } else {
      result = RunDialog(layout, instance, owner, dialogProc, initParam, reason);
    }
  }
  // -1 with no reason is the procedure's own result.
  if (result == -1 && !reason.empty())
    std::fprintf(stderr, "dralin: cannot show %s: %s\n", DialogName(parsed ? &layout : nullptr, templateName).c_str(),
                 reason.c_str());
  LayerTrace("DialogBoxParamA(%#lx, %s, %lu, ..., %ld) = %ld%s", HandleNumber(instance),
             TraceResourceName(templateName).c_str(), LayerWindowId(owner), static_cast<long>(initParam),
             static_cast<long>(result), error.c_str());
  return result;
}

BOOL WINAPI EndDialog(HWND dialog, INT_PTR result) {
  Dialog* running = FindDialog(dialog);
  BOOL ok = running != nullptr && !running->ended ? TRUE : FALSE;
  if (ok) End(*running, result);
  LayerTrace("EndDialog(%lu, %ld) = %d", LayerWindowId(dialog), static_cast<long>(result), ok);
  return ok;
}

HWND WINAPI GetDlgItem(HWND dialog, int id) {
  Dialog* running = FindDialog(dialog);
  int index = running != nullptr ? ItemWithId(*running, id) : -1;
  HWND control = index >= 0 ? ControlAt(*running, index).handle : nullptr;
  LayerTrace("GetDlgItem(%lu, %d) = %lu", LayerWindowId(dialog), id, LayerWindowId(control));
  return control;
}

UINT WINAPI GetDlgItemTextA(HWND dialog, int id, LPSTR text, int maxCount) {
  Dialog* running = FindDialog(dialog);
  int index = running != nullptr ? ItemWithId(*running, id) : -1;
  int count = 0;
  if (index >= 0) {
    count = CopyText(*running, index, text, maxCount);
  } else if (text != nullptr && maxCount > 0) {
    text[0] = '\0';
  }
  const DialogItem* item = index >= 0 ? &Item(*running, index) : nullptr;
  std::string shown = text != nullptr && maxCount > 0
                          ? (item != nullptr ? TraceControlText(*item, text) : TraceText(text))
                          : std::string("NULL");
  LayerTrace("GetDlgItemTextA(%lu, %d, ..., %d) = %s [%s]", LayerWindowId(dialog), id, maxCount,
             TraceControlNumber(item, count).c_str(), shown.c_str());
  return static_cast<UINT>(count);
}

BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  Dialog* running = FindDialog(dialog);
  int index = running != nullptr ? ItemWithId(*running, id) : -1;
  std::string shown =
      index >= 0 ? TraceControlText(Item(*running, index), text != nullptr ? text : "") : TraceText(text);
  BOOL ok = index >= 0 && ReplaceText(*running, index, text) ? TRUE : FALSE;
  LayerTrace("SetDlgItemTextA(%lu, %d, %s) = %d", LayerWindowId(dialog), id, shown.c_str(), ok);
  return ok;
}

LRESULT WINAPI SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  Dialog* running = FindDialog(dialog);
  int index = running != nullptr ? ItemWithId(*running, id) : -1;
  std::string lParamShown = std::to_string(static_cast<long>(lParam)), written;
  LRESULT result = 0;
  if (index >= 0) result = ControlMessage(*running, index, message, wParam, lParam, lParamShown, written);
  const DialogItem* item = index >= 0 ? &Item(*running, index) : nullptr;
  bool length = message == WM_GETTEXT || message == WM_GETTEXTLENGTH;
  LayerTrace("SendDlgItemMessageA(%lu, %d, %#x, %lu, %s) = %s%s", LayerWindowId(dialog), id, message,
             static_cast<unsigned long>(wParam), lParamShown.c_str(),
             (length ? TraceControlNumber(item, static_cast<long>(result)) : std::to_string(result)).c_str(),
             written.c_str());
  return result;
}

BOOL WINAPI MapDialogRect(HWND dialog, RECT* rect) {
  Dialog* running = FindDialog(dialog);
  BOOL ok = running != nullptr && rect != nullptr ? TRUE : FALSE;
  if (ok) {
    rect->left = Px(*running, rect->left);
    rect->right = Px(*running, rect->right);
    rect->top = Py(*running, rect->top);
    rect->bottom = Py(*running, rect->bottom);
  }
  LayerTrace("MapDialogRect(%lu, ...) = %d [%ld, %ld, %ld, %ld]", LayerWindowId(dialog), ok,
             ok ? static_cast<long>(rect->left) : 0L, ok ? static_cast<long>(rect->top) : 0L,
             ok ? static_cast<long>(rect->right) : 0L, ok ? static_cast<long>(rect->bottom) : 0L);
  return ok;
}

HWND WINAPI SetFocus(HWND window) {
  HWND previous = nullptr;
  Dialog* dialog = nullptr;
  int index = -1;
  if (FindControl(window, dialog, index)) {
    previous = dialog->focus >= 0 ? ControlAt(*dialog, dialog->focus).handle : DialogHandle(*dialog);
    // A disabled control cannot take the focus.
    if (CanFocus(*dialog, index)) {
      if (IsEdit(Item(*dialog, index))) ScrollToCaret(*dialog, index);
      FocusItem(*dialog, index);
    } else {
      previous = nullptr;
    }
  } else if ((dialog = FindDialog(window)) != nullptr) {
    // The dialog itself passes the focus on to its control that had it, or its first tab stop.
    previous = dialog->focus >= 0 ? ControlAt(*dialog, dialog->focus).handle : window;
    if (dialog->focus < 0) FocusItem(*dialog, FirstTabStop(*dialog));
  }
  LayerTrace("SetFocus(%lu) = %lu", LayerWindowId(window), LayerWindowId(previous));
  return previous;
}

BOOL WINAPI EnableWindow(HWND window, BOOL enable) {
  BOOL wasDisabled = FALSE;
  Dialog* dialog = nullptr;
  int index = -1;
  if (FindControl(window, dialog, index)) {
    Control& control = ControlAt(*dialog, index);
    wasDisabled = control.enabled ? FALSE : TRUE;
    control.enabled = enable != FALSE;
    if (!control.enabled && dialog->focus == index) dialog->focus = -1;
    if (dialog->pressed == index) dialog->pressed = -1;
    Draw(*dialog);
  }
  LayerTrace("EnableWindow(%lu, %d) = %d", LayerWindowId(window), enable, wasDisabled);
  return wasDisabled;
}

UINT_PTR WINAPI SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC timerProc) {
  UINT_PTR result = 0;
  // Timers belong to running dialogs: only their loops deliver WM_TIMER.
  if (FindDialog(window) != nullptr) {
    UINT interval = std::min<UINT>(std::max<UINT>(elapse, USER_TIMER_MINIMUM), USER_TIMER_MAXIMUM);
    Timer timer{window, id, interval, LayerTickCount() + interval, timerProc};
    auto same =
        std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.window == window && t.id == id; });
    // The same window and id: replaced, and counted from now.
    if (same != timers.end())
      *same = timer;
    else
      timers.push_back(timer);
    result = id != 0 ? id : 1;
  }
  LayerTrace("SetTimer(%lu, %lu, %u, %#lx) = %lu", LayerWindowId(window), static_cast<unsigned long>(id), elapse,
             static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(timerProc)), static_cast<unsigned long>(result));
  return result;
}

BOOL WINAPI KillTimer(HWND window, UINT_PTR id) {
  auto same =
      std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.window == window && t.id == id; });
  BOOL ok = same != timers.end() ? TRUE : FALSE;
  if (ok) timers.erase(same);
  LayerTrace("KillTimer(%lu, %lu) = %d", LayerWindowId(window), static_cast<unsigned long>(id), ok);
  return ok;
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  const char* shownCaption = caption != nullptr ? caption : "Error";
  const char* shownText = text != nullptr ? text : "";
  std::string error;
  if (!OwnerExists(owner, error)) {
    // As on Windows nothing shows and the answer is 0; the text still reaches the user.
    LayerSetLastError(ERROR_INVALID_WINDOW_HANDLE);
    std::fprintf(stderr, "dralin: cannot show the message box \"%s\" (its owner %lu is not a window): %s\n",
                 Windows1252ToUtf8(shownCaption).c_str(), LayerWindowId(owner), Windows1252ToUtf8(shownText).c_str());
    LayerTrace("MessageBoxA(%lu, %s, %s, %#x) = 0%s", LayerWindowId(owner), TraceText(text).c_str(),
               TraceText(caption).c_str(), type, error.c_str());
    return 0;
  }
  std::fprintf(stderr, "dralin: %s: %s\n", shownCaption, shownText);
  // The text over an OK button, in dialog units of an 8-point font, centred
  // on its owner; sized to its text once the font is known.
  DialogTemplate layout = {};
  layout.style = DS_CENTER;
  layout.caption = shownCaption;
  layout.pointSize = 8;
  layout.items.push_back(DialogItem{WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT, 0, boxMargin, boxTop, 0, 8,
                                    static_cast<WORD>(IDC_STATIC), staticClass, shownText, false, 0});
  layout.items.push_back(DialogItem{WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 0, boxButtonWidth,
                                    boxButtonHeight, IDOK, buttonClass, "OK", false, 0});
  std::string reason;
  if (LayerWindowSystem().Connected() &&
      RunDialog(layout, LayerModuleInstance(), owner, MessageBoxProc, 0, reason, FitMessageBox) == -1)
    std::fprintf(stderr, "dralin: cannot show the message box: %s\n", reason.c_str());
  LayerTrace("MessageBoxA(%lu, %s, %s, %#x) = %d", LayerWindowId(owner), TraceText(text).c_str(),
             TraceText(caption).c_str(), type, IDOK);
  return IDOK;
}
