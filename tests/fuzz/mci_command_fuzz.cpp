// libFuzzer target: any bytes as an MCI command string.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "../../platform/linux/mci_command.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  MciCommand command;
  MCIERROR result = ParseMciCommand(text.c_str(), command);
  // Success always names a device; a failure is one of the parser's codes.
  if (result == 0 && command.device.empty() && text.find('"') == std::string::npos) std::abort();
  if (result != 0 && (result < 259 || result > 305)) std::abort();
  return 0;
}
