// Making and checking the password's hash: libsodium's argon2id, nothing of
// the layer, so the tests and the benchmark use it alone.
#include <sodium.h>
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

#include "password_store.h"

namespace {

// Interactive limits: a check runs while the user waits at the screen.
const unsigned long long opsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
const std::size_t memLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;
const std::size_t tagCharacters = 43;

bool SodiumReady() { return sodium_init() >= 0; }

// Whether the memory the hash's check takes (its m=, in KiB) can be had now.
// libsodium fails a check that cannot get it as it fails a wrong password.
bool MemoryFor(const std::string& hash) {
  std::size_t at = hash.find("$m=");
  if (at == std::string::npos) return true;
  std::size_t bytes = static_cast<std::size_t>(std::strtoull(hash.c_str() + at + 3, nullptr, 10)) * 1024;
  void* room = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (room == MAP_FAILED) return false;
  munmap(room, bytes);
  return true;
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
  if (!SodiumReady() || hash.rfind(crypto_pwhash_argon2id_STRPREFIX, 0) != 0 || hash.size() >= crypto_pwhash_STRBYTES)
    return false;
  // libsodium reads tags of any length from 16 bytes, so a string cut short in
  // its tag still parses; crypto_pwhash_str writes 32 bytes, 43 in base64.
  std::size_t tag = hash.rfind('$');
  if (hash.size() - tag - 1 != tagCharacters) return false;
  return crypto_pwhash_argon2id_str_needs_rehash(hash.c_str(), opsLimit, memLimit) != -1;
}

PasswordCheck CheckPassword(const std::string& hash, const char* typed) {
  if (!SodiumReady() || !IsCheckableHash(hash)) return PasswordCheck::Wrong;
  if (crypto_pwhash_str_verify(hash.c_str(), typed, std::strlen(typed)) == 0) return PasswordCheck::Matches;
  return MemoryFor(hash) ? PasswordCheck::Wrong : PasswordCheck::CannotCheck;
}

bool PasswordMatches(const std::string& hash, const char* typed) {
  return CheckPassword(hash, typed) == PasswordCheck::Matches;
}
