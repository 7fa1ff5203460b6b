/*
 * Turns the raw command line into a run mode and a window handle. ParseCommandLine steps over the
 * program name, accepts one optional dash or slash, and lets the next letter choose the mode; the
 * number after it, if the mode takes one, becomes the handle. An unknown letter leaves ModeNone.
 */
#include "command_line.h"

namespace {

bool IsNumberSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// atoi in the C locale, but wrapping modulo 2^32 instead of overflowing: the
// 32 bits are a window handle.
HWND ReadWindowNumber(const char* p) {
  while (IsNumberSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  // Unsigned arithmetic wraps by definition: "4294967297" gives 1, and "-1" gives 4294967295.
  DWORD value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + static_cast<DWORD>(*p - '0');
  if (negative) value = 0u - value;
  return reinterpret_cast<HWND>(static_cast<UINT_PTR>(value));
}

// Lets "/p 1234", "/p:1234" and "/p1234" all reach the digit 1.
const char* SkipSeparators(const char* p) {
  while (*p == ' ' || *p == ':') ++p;
  return p;
}

}  // namespace

CommandLineChoice ParseCommandLine(const char* commandLine) {
  CommandLineChoice choice = {ModeNone, nullptr};
  const char* p = commandLine != nullptr ? commandLine : "";

  // The program name: quoted up to the next quote, else up to the first space.
  if (*p == '"') {
    ++p;
    while (*p != '\0' && *p != '"') ++p;
  } else {
    while (*p != '\0' && *p != ' ') ++p;
  }
  // Steps over the closing quote or the space, but never past the terminator.
  if (*p != '\0') ++p;

  while (*p == ' ') ++p;
  if (*p == '\0') {
    choice.mode = ModeConfigure;
    return choice;
  }
  if (*p == '-' || *p == '/') ++p;

  switch (*p) {
    case 'p':
    case 'P':
    case 'l':
    case 'L':
      choice.mode = ModePreview;
      choice.parentWindow = ReadWindowNumber(SkipSeparators(p + 1));
      break;
    case 's':
    case 'S': choice.mode = ModeSaver; break;
    case 'c':
    case 'C': {
      choice.mode = ModeConfigure;
      const char* rest = SkipSeparators(p + 1);
      // Without a number, the dialog's owner is the window the user is working in.
      choice.parentWindow = *rest == '\0' ? GetForegroundWindow() : ReadWindowNumber(rest);
      break;
    }
    case 'a':
    case 'A':
      choice.mode = ModeChangePassword;
      choice.parentWindow = ReadWindowNumber(SkipSeparators(p + 1));
      break;
    default: break;
  }
  return choice;
}
