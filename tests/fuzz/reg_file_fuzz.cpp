// libFuzzer target: any bytes as a .reg file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "../../platform/linux/reg_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RegTree tree;
  std::vector<RegWarning> warnings;
  ParseRegText(std::string_view(reinterpret_cast<const char*>(data), size), tree, warnings);
  // A warning names a line of the file; every key is found under its own name.
  for (const RegWarning& w : warnings)
    if (w.line < 1 || static_cast<std::size_t>(w.line) > size + 1) std::abort();
  for (const auto& [index, key] : tree) {
    if (key.path.empty() || RegKeyIndex(key.path) != index) std::abort();
    for (const RegValue& value : key.values)
      if (RegFindValue(key, value.name) != &value) std::abort();
  }
  return 0;
}
