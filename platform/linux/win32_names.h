// Win32 names for numbers the layer uses that the saver does not, so
// ../win32.h stays the saver's own subset. Values from the public documentation.
#pragma once

#include "../win32.h"

// Virtual-key codes.
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_SPACE 0x20
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_DELETE 0x2E
#define VK_F1 0x70
#define VK_F10 0x79

// The system command of the window's menu from the keyboard.
#define SC_KEYMENU 0xF100

// Key message flags, in the high word of lParam.
#define KF_EXTENDED 0x0100
#define KF_ALTDOWN 0x2000
#define KF_REPEAT 0x4000
#define KF_UP 0x8000

// Window, dialog and control styles.
#define WS_DISABLED 0x08000000L
#define WS_BORDER 0x00800000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_EX_CLIENTEDGE 0x00000200L
#define DS_SETFONT 0x40L
#define DS_CENTER 0x0800L
#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#define BS_TYPEMASK 0x0000000FL
#define ES_PASSWORD 0x0020L
#define ES_AUTOHSCROLL 0x0080L
#define SS_LEFT 0x00000000L
#define SS_CENTER 0x00000001L
#define SS_RIGHT 0x00000002L
#define SS_ICON 0x00000003L
#define SS_SIMPLE 0x0000000BL
#define SS_LEFTNOWORDWRAP 0x0000000CL
#define SS_SUNKEN 0x00001000L
#define SS_TYPEMASK 0x0000001FL

// Standard access rights.
#define DELETE 0x00010000L
#define WRITE_DAC 0x00040000L
#define WRITE_OWNER 0x00080000L
#define GENERIC_ALL 0x10000000L
#define GENERIC_WRITE 0x40000000L

// Edit control messages beyond the saver's.
#define EM_GETLIMITTEXT 0x00D5

// The bounds SetTimer keeps a time-out within.
#define USER_TIMER_MINIMUM 0x0000000A
#define USER_TIMER_MAXIMUM 0x7FFFFFFF

// The id of a control that is never addressed.
#define IDC_STATIC (-1)

// Atoms below this are integers; registered class atoms start here.
#define MAXINTATOM 0xC000

// One notch of a mouse wheel.
#define WHEEL_DELTA 120

// The last error of a call given a handle that names no window.
#define ERROR_INVALID_WINDOW_HANDLE 1400L
