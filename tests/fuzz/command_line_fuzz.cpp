// libFuzzer target: any bytes as a command line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "../../host/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  CommandLineChoice choice = ParseCommandLine(line.c_str());
  if (choice.mode < ModeNone || choice.mode > ModeSaver) std::abort();
  if ((choice.mode == ModeSaver || choice.mode == ModeNone) && choice.parentWindow != nullptr) std::abort();
  return 0;
}
