// Time and peak memory of ParseRegText on the largest settings files the saver
// reads: one key as deep as a megabyte allows, and an export just under the
// 64 MiB limit. Each parse runs in a forked child, so that its peak resident
// size is its own: the child resets its high-water mark (clear_refs 5) when it
// starts, and the counters give the peak and what the parse added to it.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../../platform/linux/registry/reg_file.h"

namespace {

const std::string header = "Windows Registry Editor Version 5.00\r\n\r\n";
const std::size_t limit = 64 * 1024 * 1024;

const std::string& DeepKey() {
  static const std::string text = [] {
    std::string text = header + "[HKEY_CURRENT_USER";
    const std::string end = "]\r\n\"Password Delay\"=dword:0000001e\r\n";
    while (text.size() + 2 + end.size() <= 1000 * 1000) text += "\\k";
    return text + end;
  }();
  return text;
}

// As regedit writes an export: many keys, a few dword and string values each.
const std::string& Export() {
  static const std::string text = [] {
    std::string text = header;
    std::string key;
    for (int n = 0;; ++n) {
      key = "[HKEY_CURRENT_USER\\Software\\Vendor " + std::to_string(n % 97) + "\\Product\\Settings " +
            std::to_string(n) +
            "]\r\n"
            "\"Password Delay\"=dword:0000001e\r\n"
            "\"Mouse Threshold\"=dword:00000064\r\n"
            "\"Install Path\"=\"C:\\\\Program Files\\\\Vendor\\\\Product " +
            std::to_string(n) +
            "\"\r\n"
            "\"Window\"=hex:2c,00,00,00,00,00,00,00,01,00,00,00\r\n\r\n";
      if (text.size() + key.size() > limit) return text;
      text += key;
    }
  }();
  return text;
}

long HighWaterKb() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, status) != nullptr)
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atol(line + 6);
  std::fclose(status);
  return kb;
}

struct Run {
  double seconds;
  long startKb;  // resident at the start: the text and the program
  long peakKb;
  std::size_t keys;
};

bool ParseInChild(const std::string& text, Run& run) {
  int answer[2];
  if (pipe(answer) != 0) return false;
  pid_t child = fork();
  if (child == 0) {
    FILE* reset = std::fopen("/proc/self/clear_refs", "w");
    if (reset == nullptr || std::fputs("5", reset) < 0 || std::fclose(reset) != 0) _exit(1);
    Run measured{};
    measured.startKb = HighWaterKb();
    auto start = std::chrono::steady_clock::now();
    RegTree tree;
    std::vector<RegWarning> warnings;
    ParseRegText(text, tree, warnings);
    measured.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    measured.peakKb = HighWaterKb();
    measured.keys = tree.size();
    // No clean-up: the saver keeps its tree, and the child's end frees it.
    _exit(write(answer[1], &measured, sizeof measured) == sizeof measured && warnings.empty() ? 0 : 1);
  }
  close(answer[1]);
  bool answered = read(answer[0], &run, sizeof run) == sizeof run;
  close(answer[0]);
  int ended = 0;
  return waitpid(child, &ended, 0) == child && answered && WIFEXITED(ended) && WEXITSTATUS(ended) == 0;
}

void Parse(benchmark::State& state, const std::string& (*text)()) {
  const std::string& bytes = text();
  Run run{};
  for (auto _ : state) {
    if (!ParseInChild(bytes, run)) {
      state.SkipWithError("the parse in the child failed");
      return;
    }
    state.SetIterationTime(run.seconds);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
  state.counters["peak_RSS_MB"] = static_cast<double>(run.peakKb) / 1024;
  state.counters["parse_RSS_MB"] = static_cast<double>(run.peakKb - run.startKb) / 1024;
  state.counters["stored_keys"] = static_cast<double>(run.keys);
}
BENCHMARK_CAPTURE(Parse, deep_key_1MB, DeepKey)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Parse, export_64MB, Export)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
