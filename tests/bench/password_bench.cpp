// The cost of the screen-saver password with the limits the components use:
// storing a new one (hashing, as the components do) and one check at the
// saver's close (verifying).
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <cstring>
#include <string>

#include "../../components/password_store.h"

namespace {

const char* const password = "correct horse battery staple";

std::string Hash() { return HashPassword(password); }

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
