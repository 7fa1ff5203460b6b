// Making and checking the password's hash: libsodium's argon2id, nothing of
// the layer, so the tests and the benchmark use it alone.
#include <sodium.h>

#include <cstring>

#include "password_store.h"

namespace {

// Interactive limits: a check runs while the user waits at the screen.
const unsigned long long opsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
const std::size_t memLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;
const std::size_t tagCharacters = 43;

bool SodiumReady() { return sodium_init() >= 0; }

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

bool PasswordMatches(const std::string& hash, const char* typed) {
  if (!SodiumReady() || !IsCheckableHash(hash)) return false;
  return crypto_pwhash_str_verify(hash.c_str(), typed, std::strlen(typed)) == 0;
}
