// Textures from the program's bitmap resources, on real Mesa.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstring>
#include <vector>

#include "../../resources/resource_ids.h"
#include "../../scene/textures.h"
#include "../support/gl_context.h"
#include "../support/gl_recorder.h"

namespace {

// Its sides differ, so a swapped width and height would show. At 3 bytes a pixel a row is 12
// bytes, which needs no padding to a multiple of 4.
const int ProbeBitmapId = 200;  // 4 x 2, pixels known (tests/fixtures/resources/probe.rc)

class TextureTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeTestGlContext(16, 16));
    glEnable(GL_TEXTURE_2D);
  }
  void TearDown() override { DestroyTestGlContext(); }

  // Records only what LoadTexture calls. The result is 0 when LoadTexture leaves the name alone,
  // since glGenTextures never hands out 0.
  GLuint Load(int id) {
    GLuint name = 0;
    glCalls.clear();
    glRecording = true;
    LoadTexture(id, name);
    glRecording = false;
    return name;
  }
  // Asks about the texture now bound, so a Load has to come first. GL reports 0 for a level that
  // was never defined; -1 remains if the query itself fails.
  static int Level(int level, GLenum what) {
    GLint value = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, what, &value);
    return value;
  }
  // The address lies in the loaded module's own resource data, so there is nothing to free.
  static const BYTE* Resource(int id) {
    HMODULE module = GetModuleHandleA(nullptr);
    return static_cast<const BYTE*>(
        LockResource(LoadResource(module, FindResourceA(module, MAKEINTRESOURCEA(id), RT_BITMAP))));
  }
};

TEST_F(TextureTest, CallsMadeAndPixelsHandedOnInPlace) {
  GLuint name = Load(ProbeBitmapId);
  ASSERT_NE(name, 0u);
  std::vector<std::string> calls;
  for (const GlCall& c : glCalls) calls.push_back(Describe(c));
  // The whole list is compared, so an extra call fails as well. In the last entry 3 is the
  // component count, 4 and 2 are the sides, and 32992 and 5121 are GL_BGR and GL_UNSIGNED_BYTE.
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "glGenTextures(1)",
                       "glBindTexture(3553, " + std::to_string(name) + ")",
                       "glTexParameteri(3553, 10241, 9985)",  // min filter: linear within the nearest level
                       "glTexParameteri(3553, 10240, 9729)",  // mag filter: linear
                       "gluBuild2DMipmaps(3553, 3, 4, 2, 32992, 5121)",
                   }));
  // A bitmap resource starts at its 40-byte BITMAPINFOHEADER, with no file header before it, and
  // without a palette the pixels follow at once. Equal addresses show that GLU was given the
  // resource's own memory.
  EXPECT_EQ(lastMipmapPixels, Resource(ProbeBitmapId) + 40) << "no copy";
  GLint bound = 0, wrapS = 0, wrapT = 0, environment = 0, alignment = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &environment);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  EXPECT_EQ(static_cast<GLuint>(bound), name) << "the new texture stays bound";
  // Wrapping, environment and alignment are GL's defaults, as no call in the list above sets them.
  // Alignment 4 matches the way bitmap rows are padded: 5 pixels of 3 bytes take 16 bytes, not 15.
  EXPECT_EQ(wrapS, GL_REPEAT);
  EXPECT_EQ(wrapT, GL_REPEAT);
  EXPECT_EQ(environment, GL_MODULATE);
  EXPECT_EQ(alignment, 4);
}

TEST_F(TextureTest, StoredBlueGreenRedRowsBottomFirst) {
  Load(ProbeBitmapId);
  EXPECT_EQ(Level(0, GL_TEXTURE_WIDTH), 4);
  EXPECT_EQ(Level(0, GL_TEXTURE_HEIGHT), 2);
  unsigned char texels[4 * 2 * 3];
  // Packs rows without gaps, so texel i starts at byte 3 * i: texel 5 is the second of row t = 1,
  // at bytes 15 to 17.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
  // Row t = 0 is the first stored row; 00 00 FF is red.
  const unsigned char expected[8][3] = {{255, 0, 0}, {0, 255, 0},  {0, 0, 255},     {128, 128, 128},
                                        {0, 0, 0},   {64, 64, 64}, {192, 192, 192}, {0, 255, 255}};
  for (int i = 0; i < 8; ++i)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(texels[3 * i + c], expected[i][c]) << "texel " << i << " component " << c;
}

// A square texture of side 2^(n-1) has n levels: 8 levels run from 128 down to 1, and 9 from 256.
TEST_F(TextureTest, CompleteMipmapChains) {
  struct Case {
    int id;
    int levels;
  } cases[] = {{ParticleBitmapId, 8}, {FontBitmapId, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_NE(Load(c.id), 0u);
    for (int level = 0; level < c.levels; ++level) {
      EXPECT_EQ(Level(level, GL_TEXTURE_WIDTH), (1 << (c.levels - 1)) >> level) << level;
      EXPECT_EQ(Level(level, GL_TEXTURE_HEIGHT), (1 << (c.levels - 1)) >> level) << level;
    }
    EXPECT_EQ(Level(c.levels, GL_TEXTURE_WIDTH), 0) << "nothing below 1 x 1";
  }
  // The background is rescaled to power-of-two sides, then made down to 1 x 1.
  ASSERT_NE(Load(BackgroundBitmapId), 0u);
  int width = Level(0, GL_TEXTURE_WIDTH), height = Level(0, GL_TEXTURE_HEIGHT);
  // w & (w - 1) clears the lowest set bit, leaving 0 only for a power of two: 1024 & 1023 is 0,
  // but 800 & 799 is 768. Zero would pass that test too, hence the check before it.
  EXPECT_TRUE(width > 0 && (width & (width - 1)) == 0) << width;
  EXPECT_TRUE(height > 0 && (height & (height - 1)) == 0) << height;
  // Stops at the last defined level. With unequal sides the shorter one stays at 1 while the other
  // goes on halving, so both must be 1 there.
  int level = 0;
  while (Level(level + 1, GL_TEXTURE_WIDTH) > 0) ++level;
  EXPECT_EQ(Level(level, GL_TEXTURE_WIDTH), 1);
  EXPECT_EQ(Level(level, GL_TEXTURE_HEIGHT), 1);
}

// The name starts at 77 rather than 0, which is why Load is not used: a write of 0 would show
// here. The empty record shows that the bitmap is looked up before a texture name is generated, so
// none is left over.
TEST_F(TextureTest, NoBitmapNoTextureName) {
  GLuint name = 77;
  glCalls.clear();
  glRecording = true;
  LoadTexture(999, name);
  glRecording = false;
  EXPECT_EQ(name, 77u);
  EXPECT_TRUE(glCalls.empty());
}

}  // namespace
