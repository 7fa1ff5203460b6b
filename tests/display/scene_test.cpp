// The scene's set-up and the state each frame leaves, on real Mesa.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <string>
#include <vector>

#include "../../scene/font.h"
#include "../../scene/frame.h"
#include "../../scene/music.h"
#include "../../scene/particles.h"
#include "../../scene/scene.h"
#include "../../scene/textures.h"
#include "../support/gl_context.h"
#include "../support/gl_recorder.h"

namespace {

// Each test gets a fresh 800 x 600 context, so no GL state passes from one to the next. The ASSERT
// in SetUp is fatal, and GoogleTest then skips the test body.
class SceneTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(MakeTestGlContext(800, 600)); }
  void TearDown() override { DestroyTestGlContext(); }
  static GLint Integer(GLenum what) {
    GLint value = 0;
    glGetIntegerv(what, &value);
    return value;
  }
};

TEST_F(SceneTest, SetUpInItsOrderAndTheStateItLeaves) {
  glCalls.clear();
  glRecording = true;
  InitScene(800, 600);
  glRecording = false;
  std::vector<std::string> calls;
  for (const GlCall& c : glCalls) calls.push_back(c.name);
  // Fatal, because the fixed indices 0 to 4 below would read past a shorter list.
  ASSERT_GE(calls.size(), 20u);
  EXPECT_EQ(Describe(glCalls[0]), "glViewport(0, 0, 800, 600)");
  EXPECT_EQ(Describe(glCalls[1]), "glMatrixMode(5889)");
  EXPECT_EQ(Describe(glCalls[2]), "glLoadIdentity()");
  EXPECT_EQ(glCalls[3].name, std::string("gluPerspective"));
  // Argument 1 of gluPerspective is the aspect ratio: 800.0 / 600.0 is about 1.333, where an
  // integer division would give 1.
  EXPECT_DOUBLE_EQ(glCalls[3].arguments[1], 800.0 / 600.0) << "not an integer division";
  EXPECT_EQ(Describe(glCalls[4]), "glMatrixMode(5888)");
  // The three textures in the order 120, 121, 123, then the fixed state, then the font last.
  std::vector<std::string> textures;
  // calls and glCalls share their indices. Argument 2 of gluBuild2DMipmaps is the width, which
  // tells the three textures apart.
  std::size_t lastTexture = 0, fontStart = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i] == "gluBuild2DMipmaps") {
      textures.push_back(std::to_string(static_cast<int>(glCalls[i].arguments[2])));
      lastTexture = i;
    }
    if (calls[i] == "glGenLists") fontStart = i;
  }
  EXPECT_EQ(textures, (std::vector<std::string>{"800", "128", "256"}));
  // The range leaves out both the last mipmap call and glGenLists: with those at 12 and 21 it
  // would hold 13 to 20, the eight calls expected.
  std::vector<std::string> fixed(calls.begin() + static_cast<long>(lastTexture) + 1,
                                 calls.begin() + static_cast<long>(fontStart));
  EXPECT_EQ(fixed, (std::vector<std::string>{"glShadeModel", "glClearColor", "glClearDepth", "glEnable", "glDepthFunc",
                                             "glHint", "glEnable", "glBlendFunc"}));
  EXPECT_EQ(calls.back(), "glEndList") << "the font lists are built last";

  EXPECT_EQ(Integer(GL_MATRIX_MODE), GL_MODELVIEW);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  // GL keeps the blend function apart from the switch, so the function can be set here while
  // blending stays off.
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_EQ(Integer(GL_BLEND_SRC), GL_SRC_ALPHA);
  EXPECT_EQ(Integer(GL_BLEND_DST), GL_ONE);
  EXPECT_EQ(Integer(GL_DEPTH_FUNC), GL_LEQUAL);
  EXPECT_EQ(static_cast<GLuint>(Integer(GL_TEXTURE_BINDING_2D)), fontTexture);
  for (const Particle& p : particles) EXPECT_EQ(p.life, -0.1f);
  // The warning colour checked in the next test depends on there being no music.
  EXPECT_FALSE(musicAvailable);
}

// Depth 1 is a matrix stack with nothing pushed. GL guarantees only two projection levels, so a
// push left behind in each frame would soon overflow; checking inside the loop names the first
// frame that does it.
TEST_F(SceneTest, EveryFrameLeavesTheSameState) {
  InitScene(800, 600);
  GLfloat projection[16], after[16], modelView[16], colour[4];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  for (int frame = 1; frame <= 50; ++frame) {
    DrawFrame();
    SCOPED_TRACE(frame);
    ASSERT_EQ(Integer(GL_MODELVIEW_STACK_DEPTH), 1);
    ASSERT_EQ(Integer(GL_PROJECTION_STACK_DEPTH), 1);
    ASSERT_EQ(Integer(GL_MATRIX_MODE), GL_MODELVIEW);
  }
  glGetFloatv(GL_PROJECTION_MATRIX, after);
  glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
  glGetFloatv(GL_CURRENT_COLOR, colour);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(after[i], projection[i]) << "the perspective projection";
    // Indices 0, 5, 10 and 15 are the diagonal of the 4 x 4 matrix.
    EXPECT_EQ(modelView[i], (i % 5 == 0) ? 1.0f : 0.0f) << "the identity";
  }
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_EQ(static_cast<GLuint>(Integer(GL_TEXTURE_BINDING_2D)), fontTexture);
  // Without music the last colour is the warning's: cos of its phase, which
  // has grown by 0.02 in each of the 50 frames.
  EXPECT_NEAR(colour[0], std::cos(49 * 0.02f), 1e-5);
  EXPECT_EQ(colour[1], 0.0f);
  // The phase has taken 50 steps but the colour shows 49, as a frame sets the colour before it
  // moves the phase on: frame 50 draws with cos(0.98), about 0.557, and leaves 1.0. The tolerance
  // takes up float rounding.
  EXPECT_NEAR(warningPhase, 50 * 0.02f, 1e-5);
  // GL holds an error until it is read, so this one check also covers the calls made before it.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
