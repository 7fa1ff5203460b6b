// What the real program shows, frame by frame, read back from its back buffer
// (DRALIN_TEST_CAPTURE) under a private Xvfb.
#include <gtest/gtest.h>
// After gtest: Xlib's macros would break its templates.
#include <X11/Xlib.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../support/run_program.h"
#include "../support/temp_folder.h"
#include "../support/tone_shape.h"

namespace {

const std::string program = DRALIN_EXE;

struct Image {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;  // top row first
  const unsigned char* At(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

Image ReadPpm(const std::string& path) {
  Image image;
  std::string bytes = ReadFileBytes(path);
  int maxValue = 0, used = 0;
  if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &image.width, &image.height, &maxValue, &used) != 3) return image;
  image.rgb.assign(bytes.begin() + used + 1, bytes.end());
  return image;
}

// The background bitmap as a picture, top row first.
Image Background() {
  std::string bmp = ReadFileBytes(DRALIN_RESOURCES_DIR "/background.bmp");
  Image image;
  image.width = 800;
  image.height = 600;
  image.rgb.resize(800 * 600 * 3);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x)
      for (int c = 0; c < 3; ++c)
        image.rgb[(static_cast<std::size_t>(599 - y) * 800 + x) * 3 + c] =
            static_cast<unsigned char>(bmp[54 + (static_cast<std::size_t>(y) * 800 + x) * 3 + (2 - c)]);
  return image;
}

// Canvas boxes of the three lines (x from the left, y from the top of an 800 x 600 frame).
struct Box {
  int left, top, right, bottom;
};
const Box authorLine = {500, 14, 720, 30}, contactLine = {510, 34, 760, 50}, warningLine = {490, 54, 750, 70};

// Pixels in the box brighter than the picture there on the given channels.
int Lit(const Image& frame, const Image& picture, Box box, bool redOnly) {
  int count = 0;
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x) {
      const unsigned char *f = frame.At(x, y), *p = picture.At(x, y);
      bool red = f[0] > p[0] + 80;
      bool white = red && f[1] > p[1] + 80 && f[2] > p[2] + 80;
      count += redOnly ? (red && !white) : white;
    }
  return count;
}

class FramePixelsTest : public testing::Test {
 protected:
  // Runs the program until the last listed frame and returns the captures.
  std::vector<Image> Capture(const std::vector<std::string>& arguments, const std::vector<int>& frames,
                             const std::vector<std::string>& more = {}) {
    std::string list;
    for (int f : frames) list += (list.empty() ? "" : ",") + std::to_string(f);
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment = {"DRALIN_TEST_CAPTURE=" + folder.path() + "/frame",
                                            "DRALIN_TEST_CAPTURE_FRAMES=" + list,
                                            "DRALIN_REGISTRY=" + folder.path() + "/none.reg",
                                            "DRALIN_DRIVE_C=" + folder.path(),
                                            "SDL_AUDIODRIVER=disk",
                                            "SDL_DISKAUDIOFILE=" + folder.path() + "/played.raw"};
    environment.insert(environment.end(), more.begin(), more.end());
    ProgramResult result = RunProgram(argv, environment);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    lastErr = result.err;
    std::vector<Image> images;
    for (int f : frames) images.push_back(ReadPpm(folder.path() + "/frame-" + std::to_string(f) + ".ppm"));
    return images;
  }
  // The MCI commands of the last run, from its trace.
  std::vector<std::string> MciCalls() const {
    std::vector<std::string> calls;
    for (const std::string& line : SplitLines(lastErr))
      if (line.rfind("mciSendStringA(", 0) == 0) calls.push_back(line);
    return calls;
  }
  std::string PlayedShape() const { return ToneShape(ReadFileBytes(folder.path() + "/played.raw")); }
  TempFolder folder;
  std::string lastErr;
};

TEST_F(FramePixelsTest, MusicPlaysLoopedAndTheWarningStaysAway) {
  mkdir((folder.path() + "/scrdata").c_str(), 0755);
  folder.Write("scrdata/audio.mp3", ReadFileBytes(DRALIN_MUSIC_FIXTURE));
  std::vector<Image> frames = Capture({"/s"}, {1, 230}, {"DRALIN_TRACE=1"});
  Image picture = Background();
  EXPECT_EQ(Lit(frames[0], picture, warningLine, true), 0) << "no warning with the music there";
  EXPECT_GT(Lit(frames[0], picture, authorLine, false), 200);
  EXPECT_EQ(MciCalls(),
            (std::vector<std::string>{
                "mciSendStringA(\"open c:/scrdata/audio.mp3 type mpegvideo alias music\", ..., 0, 0) = 0",
                "mciSendStringA(\"play music from 0 repeat\", ..., 0, 0) = 0",
                "mciSendStringA(\"stop music\", ..., 0, 0) = 0", "mciSendStringA(\"close music\", ..., 0, 0) = 0"}));
  std::string shape = PlayedShape();
  std::size_t first = shape.find_first_not_of('.');
  ASSERT_NE(first, std::string::npos) << "nothing was played";
  // The whole tone from its start, twice: low, high, low, high.
  EXPECT_EQ(shape.substr(first, 4), "LHLH") << "from the start, repeated: " << shape;
  EXPECT_LE(first, 6u) << "sound within the first 0.3 s: " << shape;

  // The preview plays it too.
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 150, 0, 0, 0);
  XMapWindow(display, parent);
  XSync(display, False);
  Capture({"/p", std::to_string(parent)}, {120}, {"DRALIN_TRACE=1"});
  XCloseDisplay(display);
  EXPECT_EQ(MciCalls().size(), 4u);
  EXPECT_NE(PlayedShape().find("LH"), std::string::npos) << PlayedShape();
}

TEST_F(FramePixelsTest, WithoutTheFileTheCommandsStillGoAndFail) {
  Capture({"/s"}, {1}, {"DRALIN_TRACE=1"});
  EXPECT_EQ(MciCalls(), (std::vector<std::string>{
                            "mciSendStringA(\"open c:/scrdata/audio.mp3 type mpegvideo alias music\", ..., 0, 0) = 275",
                            "mciSendStringA(\"play music from 0 repeat\", ..., 0, 0) = 263",
                            "mciSendStringA(\"stop music\", ..., 0, 0) = 263",
                            "mciSendStringA(\"close music\", ..., 0, 0) = 263"}));
}

TEST_F(FramePixelsTest, WithoutTheSoundLibraryTheOpenFailsWithOneLine) {
  mkdir((folder.path() + "/scrdata").c_str(), 0755);
  folder.Write("scrdata/audio.mp3", ReadFileBytes(DRALIN_MUSIC_FIXTURE));
  // The loader finds this one first, and it is no library.
  mkdir((folder.path() + "/lib").c_str(), 0755);
  folder.Write("lib/libSDL2_mixer-2.0.so.0", "not a shared object\n");
  std::vector<Image> frames = Capture({"/s"}, {1}, {"DRALIN_TRACE=1", "LD_LIBRARY_PATH=" + folder.path() + "/lib"});
  ASSERT_FALSE(MciCalls().empty());
  EXPECT_EQ(MciCalls()[0], "mciSendStringA(\"open c:/scrdata/audio.mp3 type mpegvideo alias music\", ..., 0, 0) = 263");
  std::vector<std::string> said;
  for (const std::string& line : SplitLines(lastErr))
    if (line.rfind("dralin:", 0) == 0) said.push_back(line);
  ASSERT_EQ(said.size(), 1u) << lastErr.substr(0, 2000);
  EXPECT_NE(said[0].find("the music cannot play: libSDL2_mixer-2.0.so.0 cannot be loaded"), std::string::npos)
      << said[0];
  EXPECT_GT(Lit(frames[0], Background(), warningLine, true), 200) << "the warning shows, as for a missing file";
}

TEST_F(FramePixelsTest, FullScreenFramesLayerByLayer) {
  std::vector<Image> frames = Capture({"/s"}, {1, 2, 80, 236, 237});
  ASSERT_EQ(frames[0].width, 800);
  ASSERT_EQ(frames[0].height, 600);
  Image picture = Background();

  // Frame 1: the picture (resampled by the mipmaps, so close, not equal) and the texts.
  double difference = 0;
  int counted = 0;
  for (int y = 100; y < 600; ++y)
    for (int x = 0; x < 800; ++x, ++counted)
      for (int c = 0; c < 3; ++c) difference += std::abs(frames[0].At(x, y)[c] - picture.At(x, y)[c]);
  EXPECT_LT(difference / (counted * 3), 6.0) << "frame 1 is the picture";
  EXPECT_GT(Lit(frames[0], picture, authorLine, false), 200);
  EXPECT_GT(Lit(frames[0], picture, contactLine, false), 200);
  EXPECT_GT(Lit(frames[0], picture, warningLine, true), 200) << "the warning is lit in frame 1";

  // Frame 2: the 150 newborn particles at the emitter's point (17, -5, -40),
  // which the perspective of 45 degrees puts at about (708, 390).
  const unsigned char* spot = frames[1].At(708, 390);
  EXPECT_GT(spot[0] + spot[1] + spot[2], 600) << "the fountain's first light";
  const unsigned char* there = picture.At(708, 390);
  EXPECT_LT(there[0] + there[1] + there[2], 150);

  // The warning's blink: dark in frames 80 to 236, lit again in 237, if faintly.
  EXPECT_EQ(Lit(frames[2], picture, warningLine, true), 0) << "frame 80";
  EXPECT_EQ(Lit(frames[3], picture, warningLine, true), 0) << "frame 236";
  int brighter = 0, ink = 0;
  for (int y = warningLine.top; y < warningLine.bottom; ++y)
    for (int x = warningLine.left; x < warningLine.right; ++x) {
      if (frames[0].At(x, y)[0] < picture.At(x, y)[0] + 80) continue;  // not ink in frame 1
      ++ink;
      brighter += frames[4].At(x, y)[0] > frames[3].At(x, y)[0];
    }
  ASSERT_GT(ink, 0);
  EXPECT_GT(brighter, ink * 8 / 10) << "frame 237 adds red where the warning's ink is";
}

TEST_F(FramePixelsTest, PreviewShowsTheSameCanvasSmaller) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 150, 0, 0, 0);
  XMapWindow(display, parent);
  XSync(display, False);
  std::vector<Image> preview = Capture({"/p", std::to_string(parent)}, {1});
  std::vector<Image> full = Capture({"/s"}, {1});
  XCloseDisplay(display);
  ASSERT_EQ(preview[0].width, 200);
  ASSERT_EQ(preview[0].height, 150);
  // Each preview pixel against the mean of its 4 x 4 block of the full frame,
  // in the boxes of the texts and everywhere else.
  auto meanDifference = [&](Box box) {
    double sum = 0;
    int n = 0;
    for (int y = box.top / 4; y < box.bottom / 4; ++y)
      for (int x = box.left / 4; x < box.right / 4; ++x, ++n)
        for (int c = 0; c < 3; ++c) {
          double block = 0;
          for (int dy = 0; dy < 4; ++dy)
            for (int dx = 0; dx < 4; ++dx) block += full[0].At(4 * x + dx, 4 * y + dy)[c];
          sum += std::abs(preview[0].At(x, y)[c] - block / 16);
        }
    return sum / (n * 3);
  };
  for (Box box : {authorLine, contactLine, warningLine, Box{0, 100, 800, 600}})
    EXPECT_LT(meanDifference(box), 20.0) << box.left << "," << box.top;
  // The author line is there: brighter than the sky around it.
  double line = 0, sky = 0;
  for (int x = 125; x < 180; ++x) {
    line += preview[0].At(x, 5)[1];
    sky += preview[0].At(x, 20)[1];
  }
  EXPECT_GT(line, sky + 55 * 20);
}

}  // namespace
