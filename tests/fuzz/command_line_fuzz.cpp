// Any bytes as a command line: as the whole line, and as the switches after a
// program name, where neither the name's spelling nor the switches' case may matter.
#include <string>

#include "../../host/command_line.h"
#include "fuzz_targets.h"

namespace {

CommandLineChoice Parse(const std::string& line) { return ParseCommandLine(line.c_str()); }

bool Same(const CommandLineChoice& a, const CommandLineChoice& b) {
  return a.mode == b.mode && a.parentWindow == b.parentWindow;
}

std::string Uppered(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

void CheckChoice(const CommandLineChoice& choice) {
  FUZZ_CHECK(choice.mode >= ModeNone && choice.mode <= ModeSaver);
  // The full-screen run and an unknown switch have no window to belong to.
  if (choice.mode == ModeSaver || choice.mode == ModeNone) FUZZ_CHECK(choice.parentWindow == nullptr);
}

}  // namespace

int FuzzCommandLine(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  CheckChoice(Parse(text));
  CommandLineChoice plain = Parse("dralin.scr " + text);
  CheckChoice(plain);
  FUZZ_CHECK(Same(plain, Parse("\"C:\\Program Files\\dralin.scr\" " + text)));
  FUZZ_CHECK(Same(plain, Parse("dralin.scr " + Uppered(text))));
  return 0;
}
