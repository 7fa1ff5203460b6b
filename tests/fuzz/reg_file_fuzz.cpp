// Any bytes as a .reg file: the warnings and the tree it gives must be
// consistent with the text, whatever the text is.
#include <algorithm>
#include <string_view>

#include "../../platform/linux/reg_file.h"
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
    FUZZ_CHECK(!w.reason.empty());
    previous = w.line;
  }

  for (const auto& [index, key] : tree) {
    FUZZ_CHECK(!key.path.empty() && RegKeyIndex(key.path) == index);
    // Paths are kept without empty names.
    FUZZ_CHECK(key.path.front() != '\\' && key.path.back() != '\\' && key.path.find("\\\\") == std::string::npos);
    // Importing a key makes its parents and deleting one takes its subkeys, so
    // every key hangs from one of the roots.
    std::size_t slash = index.rfind('\\');
    if (slash == std::string::npos) {
      FUZZ_CHECK(IsRoot(index));
    } else {
      FUZZ_CHECK(tree.count(index.substr(0, slash)) == 1);
    }
    // A name appears once in its key, however it is spelled.
    for (const RegValue& value : key.values) FUZZ_CHECK(RegFindValue(key, value.name) == &value);
  }
  return 0;
}
