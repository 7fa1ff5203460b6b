// Any bytes as an MCI command string: a failure is one of the parser's codes, a
// success has only the parts its verb takes, and the case of the text changes
// nothing but the case of the names.
#include <cstring>
#include <string>

#include "../../platform/linux/music/mci_command.h"
#include "fuzz_targets.h"

namespace {

std::string Uppered(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

bool HasBlank(const std::string& word) { return word.find_first_of(" \t") != std::string::npos; }

bool IsParserCode(MCIERROR code) {
  for (MCIERROR known : {MCIERR_UNRECOGNIZED_KEYWORD, MCIERR_UNRECOGNIZED_COMMAND, MCIERR_MISSING_COMMAND_STRING,
                         MCIERR_MISSING_STRING_ARGUMENT, MCIERR_BAD_INTEGER, MCIERR_MISSING_DEVICE_NAME,
                         MCIERR_NO_CLOSING_QUOTE, MCIERR_DUPLICATE_FLAGS, MCIERR_EXTRA_CHARACTERS})
    if (code == known) return true;
  return false;
}

void CheckCommand(const MciCommand& command, const std::string& text) {
  if (command.verb != MciVerb::Open) FUZZ_CHECK(command.type.empty() && command.alias.empty());
  if (command.verb != MciVerb::Play) FUZZ_CHECK(!command.hasFrom && !command.repeat);
  if (!command.hasFrom) FUZZ_CHECK(command.from == 0);
  // The type is kept in lower case.
  FUZZ_CHECK(command.type.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos);
  // Without quotes every word is whole and has no blank in it.
  if (text.find('"') == std::string::npos) {
    FUZZ_CHECK(!command.device.empty() && !HasBlank(command.device));
    FUZZ_CHECK(!HasBlank(command.alias) && !HasBlank(command.type));
  }
}

}  // namespace

int FuzzMciCommand(const std::uint8_t* data, std::size_t size) {
  // The parser reads a C string: what it sees ends at the first zero byte.
  std::string text(reinterpret_cast<const char*>(data), size);
  text.resize(std::strlen(text.c_str()));
  MciCommand command;
  MCIERROR result = ParseMciCommand(text.c_str(), command);
  if (result != 0) {
    FUZZ_CHECK(IsParserCode(result));
  } else {
    CheckCommand(command, text);
  }

  MciCommand upper;
  FUZZ_CHECK(ParseMciCommand(Uppered(text).c_str(), upper) == result);
  if (result == 0) {
    FUZZ_CHECK(upper.verb == command.verb && upper.type == command.type && upper.hasFrom == command.hasFrom &&
               upper.from == command.from && upper.repeat == command.repeat);
    FUZZ_CHECK(upper.device == Uppered(command.device) && upper.alias == Uppered(command.alias));
  }
  return 0;
}
