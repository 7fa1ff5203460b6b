// The MCI string commands: the parser's answers, and the devices over
// SDL2_mixer with SDL's disk driver standing in for a sound card.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../../platform/linux/music/mci_command.h"
#include "../support/capture.h"
#include "../support/temp_folder.h"
#include "../support/tone_shape.h"

namespace {

// Feeds MCI command strings first to the parser alone, comparing its returned code and the fields
// it fills, then to mciSendStringA, which also involves files, aliases and an audio device. The
// device tests share a fixture that builds a temporary C: drive and sets the audio environment,
// which must be in place before a command opens anything. An alias stays open from one command to
// the next, so what a test opens has to be closed again. Playback is judged from the raw samples
// SDL writes to a file, reduced to a string with one letter per stretch of sound.
TEST(MciParser, CommandsAndTheirCodes) {
  // The numbers after "from" sit on both sides of the 32-bit limit: 4294967295 is accepted, while
  // 4294967296 is a bad integer, not a wrapped 0.
  struct Case {
    const char* text;
    MCIERROR code;
  } cases[] = {
      {"open c:/scrdata/audio.mp3 type mpegvideo alias music", 0},
      {"OPEN C:/x.mp3 TYPE MpegVideo ALIAS Music", 0},
      {"  open\t\"c:/with blanks/a b.mp3\"   type mpegvideo  alias m  ", 0},
      {"open c:/x.mp3", 0},
      {"play music from 0 repeat", 0},
      {"play music repeat from 4294967295", 0},
      {"play music", 0},
      {"stop music", 0},
      {"close music", 0},
      {"", MCIERR_MISSING_COMMAND_STRING},
      {"   ", MCIERR_MISSING_COMMAND_STRING},
      {"pause music", MCIERR_UNRECOGNIZED_COMMAND},
      {"play", MCIERR_MISSING_DEVICE_NAME},
      {"open \"c:/unterminated.mp3", MCIERR_NO_CLOSING_QUOTE},
      {"open \"c:/x.mp3\"type mpegvideo", MCIERR_EXTRA_CHARACTERS},
      {"open c:/x.mp3 type", MCIERR_MISSING_STRING_ARGUMENT},
      {"open c:/x.mp3 alias", MCIERR_MISSING_STRING_ARGUMENT},
      {"open c:/x.mp3 type a type b", MCIERR_DUPLICATE_FLAGS},
      {"open c:/x.mp3 shareable", MCIERR_UNRECOGNIZED_KEYWORD},
      {"play music wait", MCIERR_UNRECOGNIZED_KEYWORD},
      {"play music from", MCIERR_BAD_INTEGER},
      {"play music from -1", MCIERR_BAD_INTEGER},
      {"play music from 12x", MCIERR_BAD_INTEGER},
      {"play music from 4294967296", MCIERR_BAD_INTEGER},
      {"play music repeat repeat", MCIERR_DUPLICATE_FLAGS},
      {"play music from 1 from 2", MCIERR_DUPLICATE_FLAGS},
      {"stop music now", MCIERR_UNRECOGNIZED_KEYWORD},
      {"close music type mpegvideo", MCIERR_UNRECOGNIZED_KEYWORD},
  };
  for (const Case& c : cases) {
    // A fresh command for each case, so no field set by one text can reach the next.
    MciCommand command;
    EXPECT_EQ(ParseMciCommand(c.text, command), c.code) << "[" << c.text << "]";
  }
  MciCommand command;
  // The quotes go but the blanks inside them stay. The type comes back in lower case and the alias
  // as typed, so matching aliases without regard to case is left to the device lookup.
  ASSERT_EQ(ParseMciCommand("  open\t\"c:/with blanks/a b.mp3\"   type MPEGVideo  alias Tune", command), 0u);
  EXPECT_EQ(command.device, "c:/with blanks/a b.mp3");
  EXPECT_EQ(command.type, "mpegvideo");
  EXPECT_EQ(command.alias, "Tune");
  ASSERT_EQ(ParseMciCommand("play tune from 1500 repeat", command), 0u);
  EXPECT_TRUE(command.hasFrom && command.from == 1500 && command.repeat);
  EXPECT_EQ(ParseMciCommand(nullptr, command), static_cast<MCIERROR>(MCIERR_MISSING_COMMAND_STRING));
}

class MciDevices : public testing::Test {
 protected:
  void SetUp() override {
    // The folder and file names are in mixed case while the commands ask for them in lower case,
    // so each successful open also goes through the search that ignores case.
    mkdir((folder.path() + "/ScrData").c_str(), 0755);
    folder.Write("ScrData/Audio.MP3", ReadFileBytes(DRALIN_MUSIC_FIXTURE));
    // This file exists under a music name, so opening it gets past the file search and fails on
    // its content instead.
    folder.Write("ScrData/noise.mp3", "this is not music\n");
    setenv("DRALIN_DRIVE_C", folder.path().c_str(), 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
  }
  void TearDown() override {
    // Closes what a failed assertion may have left open; otherwise the alias would still be taken
    // at the next test's open. Where the test closed it already, this returns an error that is
    // ignored.
    mciSendStringA("close music", nullptr, 0, nullptr);
    unsetenv("DRALIN_DRIVE_C");
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  }
  TempFolder folder;
  // Must stay declared after folder: members are initialised in declaration order, and this one
  // reads the folder's path.
  std::string output = folder.path() + "/played.raw";
};

TEST_F(MciDevices, OpenFailuresNameTheirCause) {
  struct Case {
    const char* command;
    MCIERROR code;
  } cases[] = {
      {"open c:/scrdata/missing.mp3 type mpegvideo alias music", MCIERR_FILE_NOT_FOUND},
      {"open d:/scrdata/audio.mp3 type mpegvideo alias music", MCIERR_FILE_NOT_FOUND},
      {"open c:/scrdata/noise.mp3 type mpegvideo alias music", MCIERR_INVALID_FILE},
      {"open c:/scrdata/audio.mp3 type cdaudio alias music", MCIERR_INVALID_DEVICE_NAME},
      {"open c:/scrdata/audio.xyz alias music", MCIERR_EXTENSION_NOT_FOUND},
      {"play nothing", MCIERR_INVALID_DEVICE_NAME},
      {"stop nothing", MCIERR_INVALID_DEVICE_NAME},
      {"close nothing", MCIERR_INVALID_DEVICE_NAME},
  };
  // The failed opens must not leave the alias "music" taken, or the successful open below would
  // answer with a duplicate alias.
  for (const Case& c : cases) EXPECT_EQ(mciSendStringA(c.command, nullptr, 0, nullptr), c.code) << c.command;
  // The path's case does not matter where the exact name is absent.
  ASSERT_EQ(mciSendStringA("open c:/scrdata/audio.mp3 type mpegvideo alias music", nullptr, 0, nullptr), 0u);
  // Backslashes and another case name the same file, and MUSIC counts as the alias music that is
  // already open.
  EXPECT_EQ(mciSendStringA("open c:\\SCRDATA\\audio.mp3 type mpegvideo alias MUSIC", nullptr, 0, nullptr),
            static_cast<MCIERROR>(MCIERR_DUPLICATE_ALIAS));
  EXPECT_EQ(mciSendStringA("close Music", nullptr, 0, nullptr), 0u);
  EXPECT_EQ(mciSendStringA("close music", nullptr, 0, nullptr), static_cast<MCIERROR>(MCIERR_INVALID_DEVICE_NAME));
}

// A second of 16-bit stereo silence as a WAV file.
std::string WaveFile() {
  // Lowest byte first, as WAV fields are stored: 44100 is 0xAC44, so in four bytes it becomes 44
  // AC 00 00.
  auto word = [](std::uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
    return out;
  };
  // 44100 frames of two channels at two bytes each: 176400 bytes.
  const std::uint32_t data = 44100 * 4;
  // The RIFF size leaves out its own eight-byte header: 4 for "WAVE", 24 for the format chunk and
  // 8 for the data chunk's header make the 36.
  return "RIFF" + word(36 + data, 4) + "WAVEfmt " + word(16, 4) + word(1, 2) + word(2, 2) + word(44100, 4) +
         word(44100 * 4, 4) + word(4, 2) + word(16, 2) + "data" + word(data, 4) + std::string(data, '\0');
}

// A file that is no MP3, with a sound device there: the open fails as Windows'
// does, and stderr holds one line of ours naming the file and the reason, not
// the device and not the decoder's own words, which go to the trace.
TEST_F(MciDevices, AFileThatCannotBePlayedIsSaidOnce) {
  // A fixed seed gives the same noise on every run.
  std::mt19937 bytes(29);
  std::string noise;
  for (int i = 0; i < 100000; ++i) noise += static_cast<char>(bytes() & 0xff);
  struct Case {
    const char* what;
    std::string content;
    const char* reason;  // the line's end, or "" for the decoder's own
  } cases[] = {
      {"empty", "", "it is empty"},
      {"random bytes", noise, ""},
      {"a WAV renamed", WaveFile(), ""},
  };
  // The device open first: SDL's disk driver says it is one, on stderr.
  folder.Write("ScrData/good.mp3", ReadFileBytes(DRALIN_MUSIC_FIXTURE));
  // Held under its own alias through the whole loop, out of TearDown's reach, so the test closes
  // it itself at the end.
  ASSERT_EQ(mciSendStringA("open c:/scrdata/good.mp3 type mpegvideo alias good", nullptr, 0, nullptr), 0u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    folder.Write("ScrData/Audio.MP3", c.content);
    std::string line = "dralin: cannot play the music file " + folder.path() + "/ScrData/Audio.MP3: ";
    MCIERROR result = 0;
    std::string err = CaptureStderrOf(
        [&] { result = mciSendStringA("open c:/scrdata/audio.mp3 type mpegvideo alias music", nullptr, 0, nullptr); },
        false);
    EXPECT_EQ(result, static_cast<MCIERROR>(MCIERR_INVALID_FILE));
    // Finding the prefix at position 0 means the output starts with it. This has to be an
    // assertion that stops the test, because the substr below relies on that length.
    ASSERT_EQ(err.rfind(line, 0), 0u) << err;
    // The first newline being the last character proves there is exactly one line.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "more than one line: " << err;
    std::string reason = err.substr(line.size(), err.size() - line.size() - 1);
    if (c.reason[0] != '\0') {
      EXPECT_EQ(reason, c.reason);
    }
    EXPECT_GT(reason.size(), 8u) << "no reason: " << err;
    // With the trace on the decoder's lines are there, marked as such.
    std::string traced = CaptureStderrOf(
        [&] { mciSendStringA("open c:/scrdata/audio.mp3 type mpegvideo alias music", nullptr, 0, nullptr); });
    // Only the cases without a fixed reason reach the decoder; the empty file is expected to be
    // reported in our own words.
    if (c.reason[0] == '\0') {
      EXPECT_NE(traced.find("decoder: [src/libmpg123/"), std::string::npos) << traced;
    }
    EXPECT_EQ(traced.find("\n["), std::string::npos) << "a decoder's line outside the trace: " << traced;
  }
  EXPECT_EQ(mciSendStringA("close good", nullptr, 0, nullptr), 0u);
}

TEST_F(MciDevices, PlaysFromTheStartAndRepeatsUntilStopped) {
  ASSERT_EQ(mciSendStringA("open c:/scrdata/audio.mp3 type mpegvideo alias music", nullptr, 0, nullptr), 0u);
  auto before = std::chrono::steady_clock::now();
  ASSERT_EQ(mciSendStringA("play music from 0 repeat", nullptr, 0, nullptr), 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(200)) << "play returns at once";
  // One pass of the tone lasts a second, so 2.3 s covers two passes with some margin, and the
  // second pass can come only from the repeat.
  std::this_thread::sleep_for(std::chrono::milliseconds(2300));
  EXPECT_EQ(mciSendStringA("stop music", nullptr, 0, nullptr), 0u);
  EXPECT_EQ(mciSendStringA("close music", nullptr, 0, nullptr), 0u);

  // The tone is 0.5 s at 440 Hz, then 0.5 s at 880 Hz: the output must run
  // low, high, low, high from its first sound on.
  std::string shape = ToneShape(ReadFileBytes(output));
  // Dots stand for silence, so this is where the sound begins.
  std::size_t first = shape.find_first_not_of('.');
  ASSERT_NE(first, std::string::npos) << "nothing was played";
  EXPECT_EQ(shape.substr(first, 4), "LHLH") << shape;
  EXPECT_LT(first, 4u) << "the music starts at once: " << shape;
}

}  // namespace
