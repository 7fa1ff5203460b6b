// The one header through which the saver reaches its platform.
// On Windows it is the system's own headers. Elsewhere it declares the small
// subset of Win32 the saver calls, implemented by platform/linux/.
#pragma once

#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif

#include <windows.h>
#include <mmsystem.h>
#include <GL/gl.h>
#include <GL/glu.h>

#else

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// Calling conventions mean nothing on this ABI.
#define WINAPI
#define CALLBACK

// Basic types, sized as on 32-bit and 64-bit Windows.
typedef int BOOL;
typedef unsigned char BYTE;
typedef std::uint16_t WORD;
// Fixed at 32 bits: unsigned long would have 64 on 64-bit Linux and break the structure sizes
// asserted below.
typedef std::uint32_t DWORD;
typedef std::int32_t LONG;
typedef unsigned int UINT;
// The _PTR types are as wide as a pointer, so a pointer cast to one and back survives on 64-bit
// systems, where DWORD would cut it.
typedef std::intptr_t INT_PTR;
typedef std::uintptr_t UINT_PTR;
typedef std::intptr_t LONG_PTR;
typedef std::uintptr_t ULONG_PTR;
typedef char CHAR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef void* LPVOID;
typedef void* PVOID;
typedef LONG LSTATUS;
typedef DWORD REGSAM;
typedef char16_t WCHAR;  // a UTF-16 unit, as on Windows
typedef WCHAR* LPWSTR;

// WPARAM is unsigned, but LPARAM and LRESULT are signed, so a window procedure can return -1 and
// have it compare equal to -1.
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;

#define TRUE 1
#define FALSE 0

// Handles are opaque pointers; HWND carries an X window id in its low 32 bits.
typedef void* HANDLE;
// Each struct tag is a type of its own, so passing an HDC for an HWND doesn't compile; GetDC and
// ReleaseDC in the X11 code need casts for that reason.
typedef struct HWND__* HWND;
typedef struct HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef struct HKEY__* HKEY;
typedef HKEY* PHKEY;
// All bits set, so it differs from null: a test against nullptr doesn't catch it.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)

typedef struct HDC__* HDC;
typedef struct HGLRC__* HGLRC;
typedef struct HCURSOR__* HCURSOR;
typedef struct HICON__* HICON;
typedef struct HBRUSH__* HBRUSH;
typedef struct HMENU__* HMENU;
// An atom has 16 bits and so fits where a small integer travels in a string pointer; see
// IS_INTRESOURCE.
typedef WORD ATOM;
typedef struct HRSRC__* HRSRC;
typedef HANDLE HGLOBAL;
// A plain void pointer, so an HBITMAP goes to DeleteObject without a cast.
typedef HANDLE HGDIOBJ;
typedef struct HBITMAP__* HBITMAP;

// A placeholder signature: the result of GetProcAddress must be cast to the function's real type
// before it is called.
typedef INT_PTR(WINAPI* FARPROC)();
// A window procedure returns the message's result, whereas a dialog procedure mostly returns
// whether it handled the message.
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT;

// Right and bottom lie just outside the area, so the width is right - left: 100 to 740 is 640
// wide.
typedef struct tagRECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT;

typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG;

// The X11 RegisterClassA uses only the procedure and the class name, and traces the style; the
// other members have no effect there.
typedef struct tagWNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
} WNDCLASSA;

typedef struct tagBITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  // The length of a row with its padding, so rows must be stepped by this and not by the width
  // times the pixel size.
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
} BITMAP;

typedef struct _POINTL {
  LONG x;
  LONG y;
} POINTL;

// The display variant of the device mode; printers are of no concern here.
typedef struct _devicemodeA {
  BYTE dmDeviceName[32];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  // The caller sets this to sizeof(DEVMODEA) before passing the structure on.
  WORD dmSize;
  WORD dmDriverExtra;
  // The DM_ bits here say which members count; a width without DM_PELSWIDTH is ignored.
  DWORD dmFields;
  POINTL dmPosition;
  DWORD dmDisplayOrientation;
  DWORD dmDisplayFixedOutput;
  short dmColor;
  short dmDuplex;
  short dmYResolution;
  short dmTTOption;
  short dmCollate;
  BYTE dmFormName[32];
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  DWORD dmDisplayFlags;
  DWORD dmDisplayFrequency;
  DWORD dmICMMethod;
  DWORD dmICMIntent;
  DWORD dmMediaType;
  DWORD dmDitherType;
  DWORD dmReserved1;
  DWORD dmReserved2;
  DWORD dmPanningWidth;
  DWORD dmPanningHeight;
} DEVMODEA;
// The members add up without padding: 104 bytes up to and including dmLogPixels, then 13 DWORDs of
// 4 bytes, 156 in all. A changed type or a lost member stops the build here.
static_assert(sizeof(DEVMODEA) == 156, "DEVMODEA is 156 bytes");

typedef struct tagPIXELFORMATDESCRIPTOR {
  // Set by the caller to the structure's size, 40.
  WORD nSize;
  WORD nVersion;
  DWORD dwFlags;
  BYTE iPixelType;
  BYTE cColorBits;
  BYTE cRedBits;
  BYTE cRedShift;
  BYTE cGreenBits;
  BYTE cGreenShift;
  BYTE cBlueBits;
  BYTE cBlueShift;
  BYTE cAlphaBits;
  BYTE cAlphaShift;
  BYTE cAccumBits;
  BYTE cAccumRedBits;
  BYTE cAccumGreenBits;
  BYTE cAccumBlueBits;
  BYTE cAccumAlphaBits;
  BYTE cDepthBits;
  BYTE cStencilBits;
  BYTE cAuxBuffers;
  BYTE iLayerType;
  BYTE bReserved;
  DWORD dwLayerMask;
  DWORD dwVisibleMask;
  DWORD dwDamageMask;
} PIXELFORMATDESCRIPTOR;
// 8 bytes up to dwFlags, 20 single bytes and three DWORDs make 8 + 20 + 12 = 40.
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "PIXELFORMATDESCRIPTOR is 40 bytes");

// LowPart comes first, so on a little-endian machine both views agree: LowPart 5 and HighPart 1
// are QuadPart 4294967301.
typedef union _LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  long long QuadPart;
} LARGE_INTEGER;

typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

typedef struct _GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
} GUID, *LPGUID;
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");

typedef struct _OSVERSIONINFOA {
  // In Win32 the caller sets this to the structure's size before GetVersionExA, which tells by it
  // which variant it was given.
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
} OSVERSIONINFOA;
// Five DWORDs and 128 characters: 20 + 128 = 148.
static_assert(sizeof(OSVERSIONINFOA) == 148, "OSVERSIONINFOA is 148 bytes");

// The result is unsigned, so a signed coordinate needs a cast to short: -5 packed into a word
// comes back as 65531.
#define LOWORD(l) ((WORD)(((ULONG_PTR)(l)) & 0xffff))
// Takes bits 16 to 31, not the upper half of a 64-bit value: 0x00020001 gives 2.
#define HIWORD(l) ((WORD)((((ULONG_PTR)(l)) >> 16) & 0xffff))
// Carries a number in a pointer that must not be dereferenced. The WORD cast keeps 16 bits, so
// 65537 would become 1.
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
// True for values below 65536, and so for null as well. Code taking a name asks this before it
// reads the string.
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)

// System error codes.
#define ERROR_SUCCESS 0L
#define NO_ERROR 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_TOO_MANY_OPEN_FILES 4L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_WRITE_PROTECT 19L
#define ERROR_WRITE_FAULT 29L
#define ERROR_LOCK_VIOLATION 33L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_DISK_FULL 112L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_FILENAME_EXCED_RANGE 206L
#define ERROR_BAD_FILE_TYPE 222L
#define ERROR_FILE_TOO_LARGE 223L
#define ERROR_MORE_DATA 234L
#define ERROR_MR_MID_NOT_FOUND 317L
#define ERROR_IO_DEVICE 1117L
#define ERROR_CANCELLED 1223L
#define ERROR_DISK_QUOTA_EXCEEDED 1295L
#define ERROR_CANT_RESOLVE_FILENAME 1921L
#define ERROR_TRANSACTION_NOT_ACTIVE 6701L
#define ERROR_TRANSACTIONAL_CONFLICT 6800L

// Without this flag a system message containing %1 would have its insert looked up in the
// arguments.
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000

// Registry.
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)0x80000001u)
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
// Query 0x1, enumerate 0x8 and notify 0x10 make the 0x19; the 0x20000 above is the standard right
// to read the key's security.
#define KEY_READ 0x20019
// Set value 0x2 and create subkey 0x4 over the same 0x20000. It doesn't include KEY_QUERY_VALUE,
// so reading back needs KEY_READ too.
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F
#define REG_OPTION_NON_VOLATILE 0x00000000L
#define REG_CREATED_NEW_KEY 0x00000001L
#define REG_OPENED_EXISTING_KEY 0x00000002L
#define REG_NONE 0
// The size of a string value counts its final zero, but a stored value may lack one, so a reader
// has to end the text itself.
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7

// Versions.
#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

// Show commands, dialog messages and results.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5
#define IDOK 1
#define IDCANCEL 2
#define MB_OK 0x00000000L

// Window classes and styles.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_OWNDC 0x0020
// On X11 only these three styles matter: WS_POPUP keeps the window manager out, WS_CHILD calls for
// an existing parent, and WS_VISIBLE maps the window once WM_CREATE has succeeded.
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L

// Messages.
#define WM_CREATE 0x0001
// The X11 code sends it while the window is still in its table, both from DestroyWindow and when
// the X window has vanished by itself.
#define WM_DESTROY 0x0002
#define WM_ACTIVATE 0x0006
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ACTIVATEAPP 0x001C
#define WM_SETCURSOR 0x0020
#define WM_NCACTIVATE 0x0086
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
// Keys pressed while Alt is held come as this message instead of WM_KEYDOWN, so Alt+F4 arrives
// here.
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MOUSEWHEEL 0x020A
#define WM_MOUSEHWHEEL 0x020E
#define EM_LIMITTEXT 0x00C5
// As this is 0, a button's WM_COMMAND has just the button's id in wParam: MAKEWPARAM(IDOK,
// BN_CLICKED) is 1.
#define BN_CLICKED 0
#define EN_CHANGE 0x0300
#define WA_INACTIVE 0
#define WA_ACTIVE 1
// Windows uses the low four bits of WM_SYSCOMMAND's wParam itself, so mask it with 0xFFF0 before
// comparing it with an SC_ value.
#define SC_CLOSE 0xF060
#define SC_SCREENSAVE 0xF140
#define HTCLIENT 1
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define VK_RETURN 0x0D
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_F4 0x73
// The inner WORD cast keeps a negative low part out of the high one: MAKELPARAM(-1, 2) is
// 0x0002FFFF. Going through DWORD leaves the upper half of a 64-bit result zero.
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)((WORD)(l) | ((DWORD)(WORD)(h) << 16)))
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)((WORD)(l) | ((DWORD)(WORD)(h) << 16)))

// Resource types.
#define RT_BITMAP MAKEINTRESOURCEA(2)
#define RT_ICON MAKEINTRESOURCEA(3)
#define RT_DIALOG MAKEINTRESOURCEA(5)
#define RT_STRING MAKEINTRESOURCEA(6)
#define RT_GROUP_ICON MAKEINTRESOURCEA(14)

// Cursors.
#define IDC_ARROW MAKEINTRESOURCEA(32512)

// Display settings and system parameters.
#define CDS_FULLSCREEN 0x00000004
#define DISP_CHANGE_SUCCESSFUL 0
#define DISP_CHANGE_FAILED (-1)
#define DISP_CHANGE_BADMODE (-2)
// Flags for dmFields. A mode given by depth, width and height sets all three: 0x40000 + 0x80000 +
// 0x100000 = 0x1C0000.
#define DM_BITSPERPEL 0x00040000L
#define DM_PELSWIDTH 0x00080000L
#define DM_PELSHEIGHT 0x00100000L
#define SPI_SETSCREENSAVERRUNNING 0x0061

// Media control interface.
typedef DWORD MCIERROR;
#define MCIERR_INVALID_DEVICE_NAME 263
#define MCIERR_UNRECOGNIZED_KEYWORD 259
#define MCIERR_UNRECOGNIZED_COMMAND 261
#define MCIERR_DEVICE_OPEN 265
#define MCIERR_MISSING_COMMAND_STRING 267
#define MCIERR_MISSING_STRING_ARGUMENT 269
#define MCIERR_BAD_INTEGER 270
#define MCIERR_FILE_NOT_FOUND 275
#define MCIERR_EXTENSION_NOT_FOUND 281
#define MCIERR_OUTOFRANGE 282
#define MCIERR_DUPLICATE_ALIAS 289
#define MCIERR_MISSING_DEVICE_NAME 292
#define MCIERR_NO_CLOSING_QUOTE 294
#define MCIERR_DUPLICATE_FLAGS 295
#define MCIERR_INVALID_FILE 296
#define MCIERR_EXTRA_CHARACTERS 305

// Pixel formats.
#define PFD_DOUBLEBUFFER 0x00000001
#define PFD_DRAW_TO_WINDOW 0x00000004
#define PFD_SUPPORT_OPENGL 0x00000020
#define PFD_TYPE_RGBA 0
#define PFD_MAIN_PLANE 0

// Process start and command line.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand);
// The whole line with the program's name in front, unlike the commandLine that WinMain receives.
LPSTR WINAPI GetCommandLineA();

// Windows.
HWND WINAPI GetForegroundWindow();
ATOM WINAPI RegisterClassA(const WNDCLASSA* windowClass);
HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                            int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL WINAPI DestroyWindow(HWND window);
BOOL WINAPI ShowWindow(HWND window, int showCommand);
BOOL WINAPI GetWindowRect(HWND window, RECT* rect);
HDC WINAPI GetDC(HWND window);
int WINAPI ReleaseDC(HWND window, HDC deviceContext);
int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// Messages.
BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Runs the window procedure and returns its result, where PostMessageA only queues. The X11 window
// creation depends on this for the answer to WM_CREATE.
LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Returns FALSE at once when the queue is empty, so a drawing loop can go on between messages.
BOOL WINAPI PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage);
// Belongs before DispatchMessageA in the loop: it turns key presses into WM_CHAR messages.
BOOL WINAPI TranslateMessage(const MSG* message);
LRESULT WINAPI DispatchMessageA(const MSG* message);
void WINAPI PostQuitMessage(int exitCode);
LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Cursor.
HCURSOR WINAPI SetCursor(HCURSOR cursor);
HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR cursorName);
BOOL WINAPI GetCursorPos(POINT* point);

// Display settings and system parameters.
LONG WINAPI ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags);
BOOL WINAPI SystemParametersInfoA(UINT action, UINT uiParam, LPVOID pvParam, UINT winIni);

// Pixel formats and rendering contexts.
int WINAPI ChoosePixelFormat(HDC deviceContext, const PIXELFORMATDESCRIPTOR* descriptor);
// Has to come before wglCreateContext, which takes its pixel format from the device context.
BOOL WINAPI SetPixelFormat(HDC deviceContext, int format, const PIXELFORMATDESCRIPTOR* descriptor);
HGLRC WINAPI wglCreateContext(HDC deviceContext);
// A null context releases the current one, which is done before it is deleted.
BOOL WINAPI wglMakeCurrent(HDC deviceContext, HGLRC context);
BOOL WINAPI wglDeleteContext(HGLRC context);
BOOL WINAPI SwapBuffers(HDC deviceContext);

// Clocks.
DWORD WINAPI GetTickCount();
// Milliseconds in 32 bits, which wrap after about 49.7 days. Subtract in DWORD and the wrap does
// no harm: from 4294967290 to 5 gives 11.
DWORD WINAPI timeGetTime();
// Ticks per second: a difference of two counts divided by this gives seconds.
BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency);
BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count);

// Registry.
LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result);
LSTATUS WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR className, DWORD options, REGSAM desired,
                               const LPSECURITY_ATTRIBUTES securityAttributes, PHKEY result, LPDWORD disposition);
// dataSize goes both ways: the buffer's size on the way in, the value's size on the way out, so it
// must be set again before each call.
LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                LPDWORD dataSize);
LSTATUS WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize);
LSTATUS WINAPI RegDeleteValueA(HKEY key, LPCSTR valueName);
LSTATUS WINAPI RegCloseKey(HKEY key);
LSTATUS WINAPI RegCreateKeyTransactedA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR className, DWORD options,
                                       REGSAM desired, const LPSECURITY_ATTRIBUTES securityAttributes, PHKEY result,
                                       LPDWORD disposition, HANDLE transaction, PVOID extendedParameter);

// Kernel transactions (ktmw32.h), for changes to the registry that are made
// together or not at all; the password components use them.
HANDLE WINAPI CreateTransaction(LPSECURITY_ATTRIBUTES attributes, LPGUID unitOfWork, DWORD options, DWORD isolationLevel,
                                DWORD isolationFlags, DWORD timeout, LPWSTR description);
// Changes made under the transaction take effect together here; closing its handle without a
// commit rolls them back.
BOOL WINAPI CommitTransaction(HANDLE transaction);
BOOL WINAPI CloseHandle(HANDLE object);
// Read it right after the failing call, as a later call may overwrite it. The Reg functions return
// their code directly instead.
DWORD WINAPI GetLastError();
// The system's text for an error code (FORMAT_MESSAGE_FROM_SYSTEM into the
// caller's buffer; no inserts).
DWORD WINAPI FormatMessageA(DWORD flags, const void* source, DWORD messageId, DWORD languageId, LPSTR buffer, DWORD size,
                            va_list* arguments);

// Version and modules.
BOOL WINAPI GetVersionExA(OSVERSIONINFOA* info);
HMODULE WINAPI LoadLibraryA(LPCSTR fileName);
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName);
BOOL WINAPI FreeLibrary(HMODULE module);

// Resources.
HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName);
HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
// The last step after FindResourceA and LoadResource. The bytes are the module's own, so they are
// neither written nor freed; their length comes from SizeofResource.
LPVOID WINAPI LockResource(HGLOBAL data);
DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);
HBITMAP WINAPI LoadBitmapA(HINSTANCE instance, LPCSTR name);
int WINAPI GetObjectA(HANDLE object, int size, LPVOID buffer);
BOOL WINAPI DeleteObject(HGDIOBJ object);

// Media control interface.
MCIERROR WINAPI mciSendStringA(LPCSTR command, LPSTR returnString, UINT returnLength, HWND callback);

// Dialogs.
INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC dialogProc,
                               LPARAM initParam);
// The result given here becomes the return value of DialogBoxParamA.
BOOL WINAPI EndDialog(HWND dialog, INT_PTR result);
HWND WINAPI GetDlgItem(HWND dialog, int id);
// maxCount includes the final zero, so a buffer of 16 holds at most 15 characters of text.
UINT WINAPI GetDlgItemTextA(HWND dialog, int id, LPSTR text, int maxCount);
BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
LRESULT WINAPI SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
// Converts in place from dialog units to pixels, so calling it twice on one rectangle scales it
// twice.
BOOL WINAPI MapDialogRect(HWND dialog, RECT* rect);
HWND WINAPI SetFocus(HWND window);
BOOL WINAPI EnableWindow(HWND window, BOOL enable);

// Timers.
UINT_PTR WINAPI SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC timerProc);
BOOL WINAPI KillTimer(HWND window, UINT_PTR id);

#endif

// OpenGL 1.1's name for the blue-green-red pixel order (1.2 calls it GL_BGR).
#ifndef GL_BGR_EXT
#define GL_BGR_EXT 0x80E0
#endif
