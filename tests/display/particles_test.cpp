// The fountain, seen through the OpenGL calls it makes on real Mesa.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "../../scene/particles.h"
#include "../support/gl_context.h"
#include "../support/gl_recorder.h"

namespace {

// What one particle's draw shows: its colour with alpha, and its translation.
struct Draw {
  // The recorder keeps arguments as doubles, so values passed to OpenGL as floats arrive exactly
  // as their float value; the tests can compare them with == against float constants.
  double r, g, b, a;
  double x, y, z;
};

// SetUp, StepFrame and the history work as one: each test starts from a freshly reset fountain,
// steps whole frames and reads births, speeds and fades out of the recorded draws, never out of
// the particle array itself.
class FountainTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeTestGlContext(16, 16));
    // The state the frame gives the particle pass.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, 800.0 / 600.0, 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDisable(GL_DEPTH_TEST);

    // The fountain as the process starts it.
    emitterAngle = 0.0f;
    // Emitter, colour cycle and random state are globals that outlive a test, so each is put back
    // here; without this the exact numbers below would depend on which tests ran before.
    emitterHeight = -5.0f;
    emitterRising = true;
    colourIndex = 0;
    colourCounter = 0;
    saverRandomState = 1;
    InitParticles();
    glCalls.reserve(ParticleCount * 12 + 16);
  }
  void TearDown() override {
    // A test may have switched forwarding off and returned early on a failure, so it is restored
    // here, before the next test needs real OpenGL calls.
    glForwarding = true;
    DestroyTestGlContext();
  }

  // One frame's fountain step; returns the 150 draws, or fails when the calls
  // are not exactly the strip pattern, particle by particle.
  std::vector<Draw> StepFrame() {
    // Frames count from 1. The step order matters to the expected numbers: the emitter moves
    // first, the draw pass also ages and rebirths particles, and the colour advances last, so a
    // colour change reaches the births of the following frame.
    ++frame;
    glCalls.clear();
    glRecording = true;
    UpdateEmitter();
    DrawParticles();
    AdvanceColourCycle();
    glRecording = false;
    std::vector<Draw> draws;
    // Twelve of a particle's 13 calls; glEnd is checked on its own below. Entries marked false
    // carry the colour and the position, which vary, so only their name and argument count are
    // compared.
    static const struct {
      const char* name;
      int count;
      double a0, a1, a2;  // expected constant arguments, where given
      bool constant;
    } pattern[12] = {
        {"glColor4f", 4, 0, 0, 0, false},    {"glLoadIdentity", 0, 0, 0, 0, true},
        {"glTranslatef", 3, 0, 0, 0, false}, {"glBegin", 1, GL_TRIANGLE_STRIP, 0, 0, true},
        {"glTexCoord2f", 2, 1, 1, 0, true},  {"glVertex3f", 3, 0.5, 0.5, 0, true},
        {"glTexCoord2f", 2, 0, 1, 0, true},  {"glVertex3f", 3, -0.5, 0.5, 0, true},
        {"glTexCoord2f", 2, 1, 0, 0, true},  {"glVertex3f", 3, 0.5, -0.5, 0, true},
        {"glTexCoord2f", 2, 0, 0, 0, true},  {"glVertex3f", 3, -0.5, -0.5, 0, true},
    };
    // 150 particles times 13 calls is 1950. The size is checked before the loop because the loop
    // indexes the calls in blocks of 13 without further bounds checks.
    if (glCalls.size() != static_cast<std::size_t>(ParticleCount) * 13) {
      ADD_FAILURE() << "frame " << frame << ": " << glCalls.size() << " calls";
      return draws;
    }
    for (int p = 0; p < ParticleCount; ++p) {
      const GlCall* calls = &glCalls[static_cast<std::size_t>(p) * 13];
      for (int i = 0; i < 12; ++i) {
        const GlCall& c = calls[i];
        bool ok = std::strcmp(c.name, pattern[i].name) == 0 && c.count == pattern[i].count;
        if (ok && pattern[i].constant) {
          const double expected[3] = {pattern[i].a0, pattern[i].a1, pattern[i].a2};
          for (int k = 0; k < c.count && k < 3; ++k) ok = ok && c.arguments[k] == expected[k];
        }
        if (!ok) {
          ADD_FAILURE() << "frame " << frame << ", particle " << p << ", call " << i << ": " << Describe(c);
          return draws;
        }
      }
      if (std::strcmp(calls[12].name, "glEnd") != 0) {
        ADD_FAILURE() << "frame " << frame << ", particle " << p << ": " << Describe(calls[12]);
        return draws;
      }
      // Call 0 of the block is glColor4f and call 2 is glTranslatef; since glLoadIdentity lies
      // between them, the translation is the particle's whole position and not an offset from the
      // one before.
      const double* colour = calls[0].arguments;
      const double* at = calls[2].arguments;
      draws.push_back({colour[0], colour[1], colour[2], colour[3], at[0], at[1], at[2]});
    }
    return draws;
  }

  // Runs up to and including the given frame; keeps every frame's draws.
  void RunTo(int last) {
    while (frame < last) history.push_back(StepFrame());
  }
  // Frame numbers start at 1 while history starts at 0. Only frames already run through RunTo may
  // be asked for; StepFrame alone adds nothing to the history.
  const Draw& At(int frameNumber, int particle) const {
    return history[static_cast<std::size_t>(frameNumber - 1)][static_cast<std::size_t>(particle)];
  }
  // Particles born in a frame are drawn first in the next, with alpha 1.
  std::vector<int> BornIn(int frameNumber) const {
    // Looks one frame ahead, so the frame after the one asked for must have run: after RunTo(600)
    // the last usable argument is 599. Comparing with exactly 1.0 works because any later draw of
    // the same life has already lost its fade.
    std::vector<int> born;
    for (int p = 0; p < ParticleCount; ++p)
      if (At(frameNumber + 1, p).a == 1.0) born.push_back(p);
    return born;
  }

  GLuint texture = 0;
  int frame = 0;
  std::vector<std::vector<Draw>> history;
};

TEST_F(FountainTest, RandomSequenceFromItsFixedStart) {
  // SetUp has already run InitParticles, so these being the first eight values also shows that the
  // initial state uses up no random numbers.
  const int first[8] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
  for (int expected : first) EXPECT_EQ(SaverRandom(), expected);
}

TEST_F(FountainTest, FirstFramesParticleByParticle) {
  RunTo(4);
  // Frame 1: the first state, black with alpha -0.1 at the origin.
  for (int p = 0; p < ParticleCount; ++p) {
    const Draw& d = At(1, p);
    // The alpha is compared with the float -0.1f, as the double -0.1 would differ from the
    // recorded value. Being below zero, it makes every particle count as dead and be born in this
    // first frame.
    EXPECT_TRUE(d.r == 0 && d.g == 0 && d.b == 0 && d.a == -0.1f && d.x == 0 && d.y == 0 && d.z == -40) << p;
  }
  // All 150 were born in frame 1 at its emitter point, in colour 0.
  EXPECT_EQ(BornIn(1).size(), 150u);
  for (int p = 0; p < ParticleCount; ++p) {
    const Draw& d = At(2, p);
    EXPECT_TRUE(d.r == 1.0 && d.g == 0.5 && d.b == 0.5 && d.x == 17 && d.y == -5 && d.z == -40) << p;
  }
  // Fade and velocity of a particle, read back from how it moves and dims.
  struct Birth {
    // The values fit the random sequence above, four numbers to a particle: 41 mod 100 gives 41
    // thousandths, plus 0.003 is 0.044; 18467 mod 60 less 30 is 17; 6334 gives 4 and 26500 gives
    // 10.
    int particle;
    double fade, vx, vy, vz;
  } births[] = {{0, 0.044, 17, 4, 10}, {1, 0.072, -26, -12, -12}, {2, 0.065, 14, -25, -25}};
  for (const Birth& b : births) {
    SCOPED_TRACE(b.particle);
    const Draw &second = At(2, b.particle), &third = At(3, b.particle), &fourth = At(4, b.particle);
    // The second draw of a life has faded exactly once, so what is missing from alpha 1 is the
    // fade itself.
    EXPECT_NEAR(1.0 - third.a, b.fade, 1e-6);
    // Positions are 32-bit floats near 40: differences carry about 0.006 / 1500.
    EXPECT_NEAR((third.x - second.x) * 1500, b.vx, 0.01);
    // A particle moves by its velocity divided by 1500 in a frame; multiplying the difference of
    // two draws by 1500 gives the velocity back.
    EXPECT_NEAR((third.y - second.y) * 1500, b.vy, 0.01);
    EXPECT_NEAR((third.z - second.z) * 1500, b.vz, 0.01);
    // Gravity (0, -5, 0) from the emitter height of -5: y speeds up, x and z do not.
    EXPECT_NEAR((fourth.y - third.y) * 1500, b.vy - 5, 0.01);
    EXPECT_NEAR((fourth.x - third.x) * 1500, b.vx, 0.01);
  }
  const Draw& p0 = At(3, 0);
  // Particle 0 after one step: 17 + 17 / 1500 = 17.011333, -5 + 4 / 1500 = -4.997333, -40 + 10 /
  // 1500 = -39.99333, and alpha 1 - 0.044 = 0.956. Its y velocity is then 4 - 5 = -1.
  EXPECT_NEAR(p0.x, 17.011333, 1e-5);
  EXPECT_NEAR(p0.y, -4.997333, 1e-5);
  EXPECT_NEAR(p0.z, -39.993332, 1e-5);
  EXPECT_NEAR(p0.a, 0.956, 1e-6);
  EXPECT_NEAR((At(4, 0).y - p0.y) * 1500, -1, 0.01) << "y velocity -1 in frame 3";
}

TEST_F(FountainTest, RebirthsAndLifeLengths) {
  RunTo(3000);
  // Even the fastest fade, 0.102, lasts ten draws, frames 2 to 11, so the earliest rebirth falls
  // in frame 11.
  for (int f = 2; f <= 10; ++f) EXPECT_TRUE(BornIn(f).empty()) << "frame " << f;
  EXPECT_EQ(BornIn(11).size(), 1u);

  // Draws per life by fade, counted from birth to the next birth.
  std::map<int, std::vector<int>> drawsByFade;  // fade in thousandths
  for (int p = 0; p < ParticleCount; ++p) {
    // Here born is the frame of a life's first draw, one after the frame BornIn would name, and 0
    // until one is seen. A life still running at the end is never counted.
    int born = 0;
    for (int f = 2; f < frame; ++f) {
      if (At(f, p).a != 1.0) continue;
      if (born != 0) drawsByFade[static_cast<int>(std::lround((1.0 - At(born + 1, p).a) * 1000))].push_back(f - born);
      born = f;
    }
  }
  // A life ends once alpha drops below zero. With fade 0.102 the tenth draw has 1 - 9 * 0.102 =
  // 0.082 and the next step gives -0.02, hence 10; 0.044 gives 23 and 0.003 gives 334.
  for (auto [fade, lives] : std::map<int, int>{{102, 10}, {44, 23}, {3, 334}}) {
    ASSERT_FALSE(drawsByFade[fade].empty()) << fade;
    for (int drawn : drawsByFade[fade]) EXPECT_EQ(drawn, lives) << "fade 0." << fade;
  }
}

TEST_F(FountainTest, EmitterTurnsOvershootsAndJumps) {
  RunTo(3603);
  // The emitter point of a frame is where that frame's newborns are first drawn.
  auto emitter = [&](int f) {
    // Asking for frame 3602 reads draws of frame 3603, which is why the run goes that far.
    std::vector<int> born = BornIn(f);
    EXPECT_FALSE(born.empty()) << "no birth in frame " << f;
    return born.empty() ? Draw{} : At(f + 1, born[0]);
  };
  EXPECT_NEAR(emitter(1).y, -5, 1e-6);
  // Rising adds 0.08 a frame: -5 + 175 * 0.08 = 9. The turn comes only after 9 is passed, at 9.08,
  // and falling then takes 0.1 a frame.
  EXPECT_NEAR(emitter(176).y, 9.0, 0.01);
  EXPECT_NEAR(emitter(177).y, 9.08, 0.01) << "never clamped to 9";
  EXPECT_NEAR(emitter(178).y, 8.98, 0.01) << "falling after the turn";
  // 8.98 - 159 * 0.1 = -6.92; one more step passes -7, and the next rises by 0.08 from -7.02 to
  // -6.94.
  EXPECT_NEAR(emitter(337).y, -6.92, 0.01);
  EXPECT_NEAR(emitter(338).y, -7.02, 0.01) << "never clamped to -7";
  EXPECT_NEAR(emitter(339).y, -6.94, 0.01) << "rising after the turn";
  // The angle restarts at 360 radians: a jump along the circle after frame 3600.
  float lastAngle = 3599 * 0.1f;
  // Frame f has the angle (f - 1) * 0.1, on a circle of radius 3 around x 14, z -40. The tolerance
  // is wide because the angle is summed in floats over thousands of frames.
  EXPECT_NEAR(emitter(3600).x, std::cos(lastAngle) * 3 + 14, 0.05);
  EXPECT_NEAR(emitter(3600).z + 40, std::sin(lastAngle) * 3, 0.05);
  // 360 radians is not a whole number of turns, so starting again at angle 0 leaps to x = 14 + 3 =
  // 17 instead of going on smoothly.
  EXPECT_NEAR(emitter(3601).x, 17, 1e-5);
  EXPECT_NEAR(emitter(3601).z, -40, 1e-5);
  EXPECT_NEAR(emitter(3602).x, std::cos(0.1) * 3 + 14, 1e-5);
}

TEST_F(FountainTest, ColourCycleStepsEvery41Frames) {
  RunTo(600);
  auto colourBornIn = [&](int f) {
    std::vector<int> born = BornIn(f);
    EXPECT_FALSE(born.empty()) << "no birth in frame " << f;
    // -1 stands for no birth and -2 for a colour outside the table, so neither can pass for a
    // colour index.
    if (born.empty()) return -1;
    const Draw& d = At(f + 1, born[0]);
    for (int i = 0; i < 12; ++i)
      if (d.r == ParticleColours[i][0] && d.g == ParticleColours[i][1] && d.b == ParticleColours[i][2]) return i;
    return -2;
  };
  // Colour 0 covers births of frames 1 to 42, one more than the rest; from then on colour n starts
  // in frame 2 + 41 * n, so 43, 84 and, back at 0, 494.
  EXPECT_EQ(colourBornIn(42), 0);
  EXPECT_EQ(colourBornIn(43), 1);
  EXPECT_EQ(colourBornIn(83), 1);
  EXPECT_EQ(colourBornIn(84), 2);
  EXPECT_EQ(colourBornIn(493), 11);
  EXPECT_EQ(colourBornIn(494), 0) << "after 11 comes 0";
}

TEST_F(FountainTest, GravityIsMinusTheEmitterHeightEitherSide) {
  RunTo(800);
  int positive = 0, negative = 0;
  for (int f = 1; f + 3 < frame; ++f) {
    for (int p : BornIn(f)) {
      const Draw &a = At(f + 1, p), &b = At(f + 2, p), &c = At(f + 3, p);
      if (b.a == 1.0 || c.a == 1.0) continue;  // too short a life to see two steps
      // The change between two successive steps is one frame's gain in velocity. It matches the
      // height at birth, though the emitter has moved since, so gravity is fixed when the particle
      // is born.
      double gravity = ((c.y - b.y) - (b.y - a.y)) * 1500;
      EXPECT_NEAR(gravity, -std::fabs(a.y), 2e-3) << "frame " << f << " particle " << p;
      (a.y > 0 ? positive : negative)++;
    }
  }
  // Without births on both sides of height zero the loop could pass while checking only one sign,
  // or nothing.
  EXPECT_GT(positive, 0);
  EXPECT_GT(negative, 0);
}

TEST_F(FountainTest, LeavesTheLastParticlesMatrixAndColourAndNothingElse) {
  GLfloat projectionBefore[16], projectionAfter[16], modelView[16], colour[4];
  glGetFloatv(GL_PROJECTION_MATRIX, projectionBefore);
  std::vector<Draw> draws;
  for (int i = 0; i < 30; ++i) draws = StepFrame();
  glGetFloatv(GL_PROJECTION_MATRIX, projectionAfter);
  glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
  glGetFloatv(GL_CURRENT_COLOR, colour);
  const Draw& last = draws.back();
  // OpenGL stores matrices by column, so the translation sits in elements 12 to 14.
  const GLfloat translation[16] = {1,
                                   0,
                                   0,
                                   0,
                                   0,
                                   1,
                                   0,
                                   0,
                                   0,
                                   0,
                                   1,
                                   0,
                                   static_cast<GLfloat>(last.x),
                                   static_cast<GLfloat>(last.y),
                                   static_cast<GLfloat>(last.z),
                                   1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(modelView[i], translation[i]) << i;
  EXPECT_EQ(colour[0], last.r);
  EXPECT_EQ(colour[3], static_cast<float>(last.a));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(projectionAfter[i], projectionBefore[i]);
  GLint mode = 0, bound = 0, source = 0, destination = 0, stackDepth = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glGetIntegerv(GL_BLEND_SRC, &source);
  glGetIntegerv(GL_BLEND_DST, &destination);
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &stackDepth);
  EXPECT_EQ(mode, GL_MODELVIEW);
  EXPECT_EQ(static_cast<GLuint>(bound), texture);
  EXPECT_EQ(source, GL_SRC_ALPHA);
  EXPECT_EQ(destination, GL_ONE);
  // Depth 1 is the bottom of the stack: no push was left without its pop.
  EXPECT_EQ(stackDepth, 1);
  EXPECT_TRUE(glIsEnabled(GL_BLEND) && glIsEnabled(GL_TEXTURE_2D) && !glIsEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(FountainTest, HundredThousandFramesStayFiniteAndInRange) {
  // The calls are what is checked here; Mesa rasterising 15 million strips
  // would only make the run a hundred times longer.
  glForwarding = false;
  // StepFrame is called directly, since RunTo would keep every frame: 150 draws of 56 bytes over
  // 100000 frames come to 840 MB. Frame 1, black with a negative alpha, is not range-checked.
  std::vector<Draw> previous = StepFrame();
  std::vector<Draw> beforeThat;
  for (int f = 2; f <= 100000; ++f) {
    std::vector<Draw> draws = StepFrame();
    ASSERT_EQ(draws.size(), 150u);
    for (int p = 0; p < ParticleCount; ++p) {
      const Draw& d = draws[static_cast<std::size_t>(p)];
      bool ok = std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z) && d.a >= 0 && d.a <= 1 && d.r >= 0.5 &&
                d.r <= 1 && d.g >= 0.5 && d.g <= 1 && d.b >= 0.5 && d.b <= 1;
      // A newborn's first step shows its fade and its whole-number velocity.
      if (ok && f > 2 && previous[static_cast<std::size_t>(p)].a == 1.0 && d.a != 1.0) {
        const Draw& born = previous[static_cast<std::size_t>(p)];
        double fade = (1.0 - d.a) * 1000;
        // Fades are whole thousandths from 3 to 102; the margins only absorb float rounding.
        ok = fade > 2.999 && fade < 102.001 && std::fabs(fade - std::round(fade)) < 1e-3;
        // The birth point lies on the emitter's circle, x 14 ± 3 and z -40 ± 3, with the height
        // allowed slightly past its turning points at 9 and -7.
        ok = ok && born.x >= 10.999 && born.x <= 17.001 && born.z >= -43.001 && born.z <= -36.999 && born.y >= -7.11 &&
             born.y <= 9.09;
        for (double v : {(d.x - born.x) * 1500, (d.y - born.y) * 1500, (d.z - born.z) * 1500})
          ok = ok && v > -30.01 && v < 29.01 && std::fabs(v - std::round(v)) < 0.02;
      }
      if (!ok) {
        ADD_FAILURE() << "frame " << f << " particle " << p << ": colour " << d.r << " " << d.g << " " << d.b << " "
                      << d.a << " at " << d.x << " " << d.y << " " << d.z;
        // Stops at the first bad particle, so that one fault does not report millions of failures.
        return;
      }
    }
    previous.swap(draws);
  }
}

}  // namespace
