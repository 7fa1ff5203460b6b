/*
 * Gathers named byte strings for one fuzz target, from fixture files, the built .res and a fixed
 * list of commands. FuzzSeeds picks the source by the target's name, and a name it does not know
 * gives an empty list. FuzzKeptInputs instead reads whatever lies in the folder that
 * FuzzKeptFolder names. Files that cannot be opened are passed over without a report, so a caller
 * sees only a shorter list.
 */
#include "fuzz_seeds.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "../../platform/linux/resources/res_file.h"

namespace {

bool ReadWhole(const std::filesystem::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Little-endian, whatever the host's order. The caller must have checked that four bytes exist at
// `at`. The top byte is widened first, as shifting it as an int could reach the sign bit.
DWORD Read32(const std::string& s, std::size_t at) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data() + at);
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24;
}

// The .res with only its entries of up to 4 KiB: the fuzzer cuts its inputs
// there, which would leave of the whole file one bitmap header.
std::string SmallEntries(const std::string& res) {
  std::string small;
  std::size_t at = 0;
  while (at + 8 <= res.size()) {
    std::size_t dataSize = Read32(res, at), headerSize = Read32(res, at + 4);
    std::size_t whole = headerSize + dataSize;
    // A header size under 8 cannot cover the two size fields just read, and two zero sizes would
    // keep the loop at the same place for ever.
    if (headerSize < 8 || whole > res.size() - at) break;
    // Entries start on four-byte boundaries: a 32-byte header with 5 data bytes makes 37, padded
    // to 40. The last entry may lack its padding, hence the min.
    std::size_t padded = std::min(res.size() - at, (whole + 3) & ~static_cast<std::size_t>(3));
    if (dataSize <= 4096) small.append(res, at, padded);
    at += padded;
  }
  return small;
}

void CommandLineSeeds(std::vector<FuzzInput>& seeds) {
  std::ifstream in(DRALIN_FUZZ_FIXTURES "/command_lines.txt");
  std::string line;
  // Skipped lines count too, so a seed's number is its line in the fixture.
  for (int n = 1; std::getline(in, line); ++n) {
    std::size_t bar = line.find('|');
    if (line.empty() || line[0] == '#' || bar == std::string::npos) continue;
    seeds.push_back({"command_lines_" + std::to_string(n), line.substr(bar + 1)});
  }
}

void RegFileSeeds(std::vector<FuzzInput>& seeds) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(DRALIN_FUZZ_FIXTURES "/registry", error)) {
    FuzzInput seed{entry.path().filename().string(), ""};
    if (entry.path().extension() == ".reg" && ReadWhole(entry.path(), seed.bytes)) seeds.push_back(seed);
  }
}

void MciCommandSeeds(std::vector<FuzzInput>& seeds) {
  // What the saver sends, and a quoted path.
  const char* const commands[] = {"open c:/scrdata/audio.mp3 type mpegvideo alias music", "play music from 0 repeat",
                                  "stop music", "close music", "open \"c:/a b.mp3\" alias x"};
  int n = 0;
  for (const char* command : commands) seeds.push_back({"saver_" + std::to_string(++n), command});
}

void ResourceSeeds(const std::string& target, std::vector<FuzzInput>& seeds) {
  std::string res;
  if (!ReadWhole(DRALIN_FUZZ_RES, res)) return;
  if (target == "res_file") {
    seeds.push_back({"saver.res", res});
    seeds.push_back({"saver_small.res", SmallEntries(res)});
    return;
  }
  std::vector<ResourceEntry> entries;
  ParseResFile(reinterpret_cast<const BYTE*>(res.data()), res.size(), entries);
  // Entries point into `res`, so each seed copies its bytes before that string goes.
  for (const ResourceEntry& e : entries) {
    // RT_DIALOG 104, the credits dialog.
    if (e.type.isNumber && e.type.number == 5 && e.name.isNumber && e.name.number == 104)
      seeds.push_back({"credits_dialog", std::string(reinterpret_cast<const char*>(e.data), e.size)});
  }
}

}  // namespace

std::vector<FuzzInput> FuzzSeeds(const std::string& target) {
  std::vector<FuzzInput> seeds;
  if (target == "command_line") CommandLineSeeds(seeds);
  if (target == "reg_file") RegFileSeeds(seeds);
  if (target == "mci_command") MciCommandSeeds(seeds);
  if (target == "res_file" || target == "dialog_template") ResourceSeeds(target, seeds);
  return seeds;
}

std::string FuzzKeptFolder(const std::string& target) { return DRALIN_FUZZ_FIXTURES "/fuzz/" + target; }

std::vector<FuzzInput> FuzzKeptInputs(const std::string& target) {
  std::vector<FuzzInput> kept;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(FuzzKeptFolder(target), error)) {
    FuzzInput input{entry.path().filename().string(), ""};
    if (entry.is_regular_file() && ReadWhole(entry.path(), input.bytes)) kept.push_back(input);
  }
  // Directory order is unspecified; sorting makes every replay run in the same order.
  std::sort(kept.begin(), kept.end(), [](const FuzzInput& a, const FuzzInput& b) { return a.name < b.name; });
  return kept;
}
