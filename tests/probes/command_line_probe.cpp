// Reads raw command lines, one a line on standard input, and prints the mode
// and parent window each one selects: "<mode> <parent>", where a parent equal
// to a nonzero foreground window prints as "foreground".
#include <cstdio>
#include <string>

#include "../../host/command_line.h"

int main() {
  HWND foreground = GetForegroundWindow();
  std::string line;
  int c;
  while ((c = std::getchar()) != EOF || !line.empty()) {
    if (c != EOF && c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    CommandLineChoice choice = ParseCommandLine(line.c_str());
    if (foreground != nullptr && choice.parentWindow == foreground)
      std::printf("%d foreground\n", static_cast<int>(choice.mode));
    else
      std::printf("%d %lu\n", static_cast<int>(choice.mode),
                  static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(choice.parentWindow)));
    line.clear();
    if (c == EOF) break;
  }
  return 0;
}
