// libFuzzer target: any bytes as a .res file, and each entry as a bitmap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "../../platform/linux/res_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly the bytes, so AddressSanitizer sees any read past them.
  std::vector<BYTE> bytes(data, data + size);
  std::vector<ResourceEntry> entries;
  ParseResFile(bytes.data(), bytes.size(), entries);
  for (const ResourceEntry& e : entries) {
    if (e.data < bytes.data() || e.data + e.size > bytes.data() + bytes.size()) std::abort();
    BitmapInfo info;
    ReadBitmapInfo(e.data, e.size, info);
  }
  return 0;
}
