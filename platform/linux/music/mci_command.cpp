/*
 * Turns one command string into an MciCommand: the text is first cut into words, then the first
 * word picks the verb, the second is the device, and the rest are read as keywords that depend on
 * the verb. The first problem met ends the parse with its error code. The command may be partly
 * filled by then, so its fields count only after a return of 0.
 */
#include "mci_command.h"
#include "../ascii.h"

#include <vector>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Words between blanks; a word in double quotes may hold blanks.
MCIERROR Split(const char* text, std::vector<std::string>& words) {
  const char* p = text;
  for (;;) {
    while (IsBlank(*p)) ++p;
    if (*p == '\0') return 0;
    std::string word;
    if (*p == '"') {
      ++p;
      while (*p != '\0' && *p != '"') word += *p++;
      if (*p != '"') return MCIERR_NO_CLOSING_QUOTE;
      ++p;
      if (*p != '\0' && !IsBlank(*p)) return MCIERR_EXTRA_CHARACTERS;
    } else {
      while (*p != '\0' && !IsBlank(*p)) word += *p++;
    }
    // Empty quotes get here too and add an empty word, so open "" has a device, though an empty
    // one.
    words.push_back(word);
  }
}

// Decimal digits only, within 32 bits.
bool ReadNumber(const std::string& word, DWORD& value) {
  // Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum; leading zeros count
  // towards the ten.
  if (word.empty() || word.size() > 10) return false;
  unsigned long long v = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  // 4294967296 passes the length check and is refused here, with value left untouched.
  if (v > 0xFFFFFFFFull) return false;
  value = static_cast<DWORD>(v);
  return true;
}

}  // namespace

MCIERROR ParseMciCommand(const char* text, MciCommand& command) {
  if (text == nullptr) return MCIERR_MISSING_COMMAND_STRING;
  std::vector<std::string> words;
  if (MCIERROR split = Split(text, words)) return split;
  if (words.empty()) return MCIERR_MISSING_COMMAND_STRING;

  command = MciCommand{};
  std::string verb = AsciiLowered(words[0]);
  if (verb == "open") {
    command.verb = MciVerb::Open;
  } else if (verb == "play") {
    command.verb = MciVerb::Play;
  } else if (verb == "stop") {
    command.verb = MciVerb::Stop;
  } else if (verb == "close") {
    command.verb = MciVerb::Close;
  } else {
    return MCIERR_UNRECOGNIZED_COMMAND;
  }
  if (words.size() < 2) return MCIERR_MISSING_DEVICE_NAME;
  command.device = words[1];

  bool typeSeen = false, aliasSeen = false;
  for (std::size_t i = 2; i < words.size(); ++i) {
    std::string keyword = AsciiLowered(words[i]);
    bool hasValue = i + 1 < words.size();
    if (command.verb == MciVerb::Open && (keyword == "type" || keyword == "alias")) {
      bool& seen = keyword == "type" ? typeSeen : aliasSeen;
      if (seen) return MCIERR_DUPLICATE_FLAGS;
      if (!hasValue) return MCIERR_MISSING_STRING_ARGUMENT;
      seen = true;
      if (keyword == "type") {
        // Stepping over the value keeps it from being read as a keyword: in "open a type alias
        // alias m" the type is "alias" and the alias "m".
        command.type = AsciiLowered(words[++i]);
      } else {
        command.alias = words[++i];
      }
    } else if (command.verb == MciVerb::Play && keyword == "from") {
      if (command.hasFrom) return MCIERR_DUPLICATE_FLAGS;
      if (!hasValue || !ReadNumber(words[i + 1], command.from)) return MCIERR_BAD_INTEGER;
      command.hasFrom = true;
      ++i;
    } else if (command.verb == MciVerb::Play && keyword == "repeat") {
      if (command.repeat) return MCIERR_DUPLICATE_FLAGS;
      command.repeat = true;
    } else {
      return MCIERR_UNRECOGNIZED_KEYWORD;
    }
  }
  return 0;
}
