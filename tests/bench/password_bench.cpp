// The cost of the screen-saver password with the limits the components use:
// storing a new one (hashing) and one check at the saver's close (verifying).
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <cstring>
#include <string>

namespace {

const char* const password = "correct horse battery staple";

std::string Hash() {
  char hash[crypto_pwhash_STRBYTES];
  if (sodium_init() < 0 ||
      crypto_pwhash_str_alg(hash, password, std::strlen(password), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
    return "";
  return hash;
}

void HashNewPassword(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Hash());
}
BENCHMARK(HashNewPassword)->Unit(benchmark::kMillisecond)->UseRealTime();

void VerifyTypedPassword(benchmark::State& state) {
  std::string hash = Hash();
  if (hash.empty()) state.SkipWithError("libsodium could not hash");
  for (auto _ : state)
    benchmark::DoNotOptimize(crypto_pwhash_str_verify(hash.c_str(), password, std::strlen(password)));
}
BENCHMARK(VerifyTypedPassword)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
