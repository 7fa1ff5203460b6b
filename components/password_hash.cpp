// Making and checking the password's hash: libsodium's argon2id, nothing of
// the layer, so the tests and the benchmark use it alone.
#include <sodium.h>
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "password_store.h"

namespace {

// Interactive limits: a check runs while the user waits at the screen.
const unsigned long long opsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
const std::size_t memLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

// What a stored hash may ask of a check, so that one takes a fraction of a
// second on a slow machine: no more passes or memory than the hashes written
// here, one lane. argon2 itself wants at least 8 KiB a lane.
const unsigned long long mostPasses = opsLimit, mostKibibytes = memLimit / 1024, leastKibibytes = 8;
// Salts of 8 to 32 bytes, as base64 without padding; crypto_pwhash_str
// writes 16. The tag is the 32 bytes it writes: libsodium reads shorter tags
// too, so a string cut short in its tag would still parse.
const std::size_t leastSaltCharacters = 11, mostSaltCharacters = 43, tagCharacters = 43;

bool SodiumReady() { return sodium_init() >= 0; }

// A decimal number without sign or leading zero, up to a sane length, taken
// off the front of text.
bool TakeNumber(std::string_view& text, unsigned long long& value) {
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0 || digits > 12 || (digits > 1 && text[0] == '0')) return false;
  value = 0;
  for (std::size_t i = 0; i < digits; ++i) value = value * 10 + static_cast<unsigned>(text[i] - '0');
  text.remove_prefix(digits);
  return true;
}

bool TakeText(std::string_view& text, std::string_view expected) {
  if (!text.starts_with(expected)) return false;
  text.remove_prefix(expected.size());
  return true;
}

// Base64 of the standard alphabet without padding, up to the next '$' or the end.
bool TakeBase64(std::string_view& text, std::size_t least, std::size_t most) {
  std::size_t length = 0;
  while (length < text.size() && text[length] != '$') {
    char c = text[length];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'))
      return false;
    ++length;
  }
  if (length < least || length > most || length % 4 == 1) return false;
  text.remove_prefix(length);
  return true;
}

// Whether the memory the hash's check takes (its m=, in KiB, already within
// the bound) can be had now. libsodium fails a check that cannot get it as it
// fails a wrong password.
bool MemoryFor(unsigned long long kibibytes) {
  std::size_t bytes = static_cast<std::size_t>(kibibytes) * 1024;
  void* room = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (room == MAP_FAILED) return false;
  munmap(room, bytes);
  return true;
}

// "$argon2id$v=19$m=M,t=T,p=1$SALT$TAG" within the bound, read strictly here
// before libsodium sees it; kibibytes is its M.
bool ReadHash(const std::string& hash, unsigned long long& kibibytes) {
  if (hash.size() >= crypto_pwhash_STRBYTES) return false;
  std::string_view text = hash;
  unsigned long long version = 0, passes = 0, lanes = 0;
  if (!TakeText(text, crypto_pwhash_argon2id_STRPREFIX) || !TakeText(text, "v=") || !TakeNumber(text, version) ||
      !TakeText(text, "$m=") || !TakeNumber(text, kibibytes) || !TakeText(text, ",t=") || !TakeNumber(text, passes) ||
      !TakeText(text, ",p=") || !TakeNumber(text, lanes) || !TakeText(text, "$") ||
      !TakeBase64(text, leastSaltCharacters, mostSaltCharacters) || !TakeText(text, "$") ||
      !TakeBase64(text, tagCharacters, tagCharacters) || !text.empty())
    return false;
  return version == 19 && lanes == 1 && passes >= 1 && passes <= mostPasses && kibibytes >= leastKibibytes &&
         kibibytes <= mostKibibytes;
}

}  // namespace

std::string HashPassword(const char* password) {
  char hash[crypto_pwhash_STRBYTES];
  if (!SodiumReady() || crypto_pwhash_str_alg(hash, password, std::strlen(password), opsLimit, memLimit,
                                              crypto_pwhash_ALG_ARGON2ID13) != 0)
    return "";
  std::string stored = hash;
  sodium_memzero(hash, sizeof hash);
  return stored;
}

bool IsCheckableHash(const std::string& hash) {
  unsigned long long kibibytes = 0;
  return SodiumReady() && ReadHash(hash, kibibytes) &&
         crypto_pwhash_argon2id_str_needs_rehash(hash.c_str(), opsLimit, memLimit) != -1;
}

PasswordCheck CheckPassword(const std::string& hash, const char* typed) {
  unsigned long long kibibytes = 0;
  if (!IsCheckableHash(hash) || !ReadHash(hash, kibibytes)) return PasswordCheck::Wrong;
  if (crypto_pwhash_str_verify(hash.c_str(), typed, std::strlen(typed)) == 0) return PasswordCheck::Matches;
  return MemoryFor(kibibytes) ? PasswordCheck::Wrong : PasswordCheck::CannotCheck;
}

bool PasswordMatches(const std::string& hash, const char* typed) {
  return CheckPassword(hash, typed) == PasswordCheck::Matches;
}
