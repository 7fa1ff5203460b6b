// The dialog manager's answers on both builds, for the Wine suite to compare;
// the suite plays the user (keys, the close request) and reads where the
// windows are from X.
//   dialog_probe place TEMPLATE owned|unowned  a dialog of that template (104, the
//       credits; 300, placed; 301, centred), owned by a popup at 200, 150 of
//       400 x 300 or by none; prints the template's position in pixels and
//       the dialog's outer rectangle
//   dialog_probe close enabled|disabled  the credits dialog with Cancel enabled or
//       not: each command it hears, then its result
//   dialog_probe keys  a window that prints its key and system-command messages
//       until a letter
//   dialog_probe message_box  MessageBoxA's answer for an owner that is no window
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../../platform/win32.h"
#include "resource_ids.h"

namespace {

const int ownerX = 200, ownerY = 150, ownerWidth = 400, ownerHeight = 300;

HWND MakeWindow(const char* name, WNDPROC procedure, int x, int y, int width, int height) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = name;
  RegisterClassA(&windowClass);
  HWND window = CreateWindowExA(0, name, name, WS_POPUP | WS_VISIBLE, x, y, width, height, nullptr, nullptr,
                                windowClass.hInstance, nullptr);
  if (window != nullptr) ShowWindow(window, SW_SHOW);
  return window;
}

// The template's position, as the dialog's own units make it pixels.
INT_PTR CALLBACK PlaceProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    const short* position = reinterpret_cast<const short*>(lParam);
    RECT r = {position[0], position[1], position[0], position[1]};
    MapDialogRect(dialog, &r);
    std::printf("position %ld %ld\n", static_cast<long>(r.left), static_cast<long>(r.top));
    // The outer rectangle, the frame of Windows' own drawing included.
    RECT outer = {};
    GetWindowRect(dialog, &outer);
    std::printf("outer %ld %ld %ld %ld\n", static_cast<long>(outer.left), static_cast<long>(outer.top),
                static_cast<long>(outer.right), static_cast<long>(outer.bottom));
    std::fflush(stdout);
    return TRUE;
  }
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL))
    EndDialog(dialog, LOWORD(wParam));
  return FALSE;
}

bool disableCancel = false;

INT_PTR CALLBACK CloseProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    if (disableCancel) EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
    return TRUE;
  }
  if (message == WM_COMMAND) {
    std::printf("command %u\n", static_cast<unsigned>(LOWORD(wParam)));
    std::fflush(stdout);
    if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, LOWORD(wParam));
  }
  return FALSE;
}

LRESULT CALLBACK KeysProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const char* name = message == WM_KEYDOWN      ? "WM_KEYDOWN"
                     : message == WM_KEYUP      ? "WM_KEYUP"
                     : message == WM_SYSKEYDOWN ? "WM_SYSKEYDOWN"
                     : message == WM_SYSKEYUP   ? "WM_SYSKEYUP"
                     : message == WM_SYSCOMMAND ? "WM_SYSCOMMAND"
                                                : nullptr;
  if (name != nullptr) {
    std::printf("%s %#lx %#lx\n", name, static_cast<unsigned long>(wParam),
                static_cast<unsigned long>(static_cast<ULONG_PTR>(lParam)));
    std::fflush(stdout);
  }
  if (message == WM_KEYDOWN && wParam == 'A') PostQuitMessage(0);
  return DefWindowProcA(window, message, wParam, lParam);
}

int Place(const char* templateName, bool owned) {
  // The template's x and y follow its style words and item count.
  HRSRC found = FindResourceA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(std::atoi(templateName)), RT_DIALOG);
  const BYTE* data = found != nullptr
                         ? static_cast<const BYTE*>(LockResource(LoadResource(GetModuleHandleA(nullptr), found)))
                         : nullptr;
  if (data == nullptr) return 2;
  short position[2];
  std::memcpy(position, data + 10, sizeof position);
  HWND owner =
      owned ? MakeWindow("DialogProbeOwner", DefWindowProcA, ownerX, ownerY, ownerWidth, ownerHeight) : nullptr;
  INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(std::atoi(templateName)), owner,
                                   PlaceProc, reinterpret_cast<LPARAM>(position));
  std::printf("result %ld\n", static_cast<long>(result));
  return 0;
}

int Close(bool disabled) {
  disableCancel = disabled;
  INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(CreditsDialogId), nullptr, CloseProc, 0);
  std::printf("result %ld\n", static_cast<long>(result));
  return 0;
}

int Keys() {
  HWND window = MakeWindow("DialogProbeKeys", KeysProc, 0, 0, 200, 100);
  if (window == nullptr) return 2;
  // A minute at most, should the letter never come.
  DWORD start = GetTickCount();
  MSG message;
  for (;;) {
    if (GetTickCount() - start > 60000) return 3;
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) continue;
    if (message.message == WM_QUIT) break;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  DestroyWindow(window);
  return 0;
}

int MessageBoxWithoutOwner() {
  int result = MessageBoxA(reinterpret_cast<HWND>(static_cast<UINT_PTR>(77)), "Text", "Probe", MB_OK);
  std::printf("MessageBoxA %d, last error %lu\n", result, static_cast<unsigned long>(GetLastError()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "place") == 0) return Place(argv[2], std::strcmp(argv[3], "owned") == 0);
  if (argc == 3 && std::strcmp(argv[1], "close") == 0) return Close(std::strcmp(argv[2], "disabled") == 0);
  if (argc == 2 && std::strcmp(argv[1], "keys") == 0) return Keys();
  if (argc == 2 && std::strcmp(argv[1], "message_box") == 0) return MessageBoxWithoutOwner();
  std::fprintf(stderr,
               "usage: dialog_probe place TEMPLATE owned|unowned | close enabled|disabled | keys | message_box\n");
  return 2;
}
