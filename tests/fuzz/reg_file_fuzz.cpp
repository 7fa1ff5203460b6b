// Any bytes as a .reg file: the warnings and the tree it gives must be
// consistent with the text, whatever the text is.
#include <algorithm>
#include <string_view>

#include "../../platform/linux/registry/reg_file.h"
#include "fuzz_targets.h"

namespace {

bool IsRoot(const std::string& index) {
  for (const char* root :
       {"hkey_current_user", "hkey_local_machine", "hkey_classes_root", "hkey_users", "hkey_current_config"})
    if (index == root) return true;
  return false;
}

}  // namespace

int FuzzRegFile(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  RegTree tree;
  std::vector<RegWarning> warnings;
  ParseRegText(text, tree, warnings);

  // Warnings come in the file's order, each naming one of its lines; every line
  // break, 8-bit or UTF-16, has a 0x0A byte.
  int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  int previous = 1;
  for (const RegWarning& w : warnings) {
    FUZZ_CHECK(w.line >= previous && w.line <= lines);
    FUZZ_CHECK(w.reason != nullptr && w.reason[0] != '\0');
    previous = w.line;
  }

  for (const auto& [index, key] : tree) {
    // Indexes are kept lower-cased and without empty names.
    FUZZ_CHECK(!index.empty() && RegKeyIndex(index) == index);
    FUZZ_CHECK(RegFindKey(tree, index) == &key);
    // Importing a key makes its parents and deleting one takes its subkeys, so
    // every ancestor of a key opens as a key and the top one is a root.
    for (std::size_t slash = index.find('\\'); slash != std::string::npos; slash = index.find('\\', slash + 1)) {
      std::string_view ancestor(index.data(), slash);
      FUZZ_CHECK(RegFindKey(tree, ancestor) != nullptr);
    }
    FUZZ_CHECK(IsRoot(index.substr(0, index.find('\\'))));
    // A name appears once in its key, however it is spelled.
    for (const auto& [lowered, value] : key.values) {
      FUZZ_CHECK(RegFindValue(key, value.name) == &value);
      FUZZ_CHECK(RegFindValue(key, lowered) == &value);
    }
  }
  return 0;
}
