// The bitmap font on real Mesa: the glyph lists, and where PrintText's quads
// land on the canvas, read back with OpenGL's feedback mode.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <string>
#include <vector>

#include "../../resources/resource_ids.h"
#include "../../scene/font.h"
#include "../../scene/textures.h"
#include "../support/gl_context.h"
#include "../support/gl_recorder.h"

namespace {

// One drawn glyph quad: its canvas rectangle and the atlas cell it shows.
struct Quad {
  double left, bottom, right, top;
  int cell;
};

class FontTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeTestGlContext(800, 600));
    glViewport(0, 0, 800, 600);
    glMatrixMode(GL_PROJECTION);
    gluPerspective(45.0, 800.0 / 600.0, 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_TEXTURE_2D);
    LoadTexture(FontBitmapId, fontTexture);
    BuildGlyphLists();
  }
  void TearDown() override {
    DeleteGlyphLists();
    DestroyTestGlContext();
  }

  // The quads a call of PrintText draws; window coordinates are canvas units
  // here, since the viewport is 800 x 600.
  template <typename... Arguments>
  std::vector<Quad> Drawn(int x, int y, int set, const char* format, Arguments... arguments) {
    std::vector<GLfloat> buffer(1 << 16);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    // The format is the test's own, handed on with no arguments when it has
    // none: what -Wformat-security (an error in Debian's flags) warns of.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
    PrintText(x, y, set, format, arguments...);
#pragma GCC diagnostic pop
    GLint used = glRenderMode(GL_RENDER);
    std::vector<Quad> quads;
    // A quad comes back as two triangles or one polygon; gather vertices per token.
    for (GLint i = 0; i < used;) {
      GLfloat token = buffer[static_cast<std::size_t>(i++)];
      int vertices = 0;
      if (token == GL_POLYGON_TOKEN)
        vertices = static_cast<int>(buffer[static_cast<std::size_t>(i++)]);
      else if (token == GL_PASS_THROUGH_TOKEN) {
        ++i;
        continue;
      } else {
        ADD_FAILURE() << "feedback token " << token;
        break;
      }
      Quad q = {1e9, 1e9, -1e9, -1e9, -1};
      double s = 1e9, t = -1e9;
      for (int v = 0; v < vertices; ++v) {
        const GLfloat* p = &buffer[static_cast<std::size_t>(i)];  // x y z, r g b a, s t r q
        q.left = std::min(q.left, static_cast<double>(p[0]));
        q.right = std::max(q.right, static_cast<double>(p[0]));
        q.bottom = std::min(q.bottom, static_cast<double>(p[1]));
        q.top = std::max(q.top, static_cast<double>(p[1]));
        s = std::min(s, static_cast<double>(p[7]));
        t = std::max(t, static_cast<double>(p[8]));
        i += 11;
      }
      // The cell whose top-left texture corner is (s, t).
      q.cell = static_cast<int>(std::lround((1.0 - t) * 16)) * 16 + static_cast<int>(std::lround(s * 16));
      if (!quads.empty() && quads.back().left == q.left && quads.back().bottom == q.bottom) {
        quads.back().right = std::max(quads.back().right, q.right);
        quads.back().top = std::max(quads.back().top, q.top);
        continue;
      }
      quads.push_back(q);
    }
    return quads;
  }
  static std::vector<int> Cells(const std::vector<Quad>& quads) {
    std::vector<int> cells;
    for (const Quad& q : quads) cells.push_back(q.cell);
    return cells;
  }
};

TEST_F(FontTest, GlyphListsHoldOneQuadAndTheAdvance) {
  glCalls.clear();
  glRecording = true;
  DeleteGlyphLists();
  BuildGlyphLists();
  glRecording = false;
  ASSERT_GE(glCalls.size(), 3u);
  EXPECT_EQ(Describe(glCalls[1]), "glGenLists(256)");
  EXPECT_EQ(Describe(glCalls[2]), "glBindTexture(3553, " + std::to_string(fontTexture) + ")");
  // List k: cx = (k mod 16) / 16, cy = 1 - (k div 16) / 16; counter-clockwise from the bottom left.
  const int k = 33;  // A of the upright face
  std::vector<std::string> list;
  for (std::size_t i = 3 + 13 * k; i < 3 + 13 * (k + 1) && i < glCalls.size(); ++i)
    list.push_back(Describe(glCalls[i]));
  EXPECT_EQ(list,
            (std::vector<std::string>{"glNewList(" + std::to_string(fontListBase + k) + ", 4864)", "glBegin(7)",
                                      "glTexCoord2f(0.0625, 0.8125)", "glVertex2i(0, 0)", "glTexCoord2f(0.125, 0.8125)",
                                      "glVertex2i(16, 0)", "glTexCoord2f(0.125, 0.875)", "glVertex2i(16, 16)",
                                      "glTexCoord2f(0.0625, 0.875)", "glVertex2i(0, 16)", "glEnd()",
                                      "glTranslated(10, 0, 0)", "glEndList()"}));
  EXPECT_EQ(glCalls.size(), 3u + 13u * 256u);
}

TEST_F(FontTest, QuadsOnTheCanvas) {
  std::vector<Quad> ab = Drawn(500, 570, 0, "AB");
  ASSERT_EQ(ab.size(), 2u);
  EXPECT_EQ(ab[0].cell, 33);
  EXPECT_EQ(ab[1].cell, 34);
  // Window coordinates come back as floats: within a thousandth of a unit.
  EXPECT_NEAR(ab[0].left, 500, 1e-3);
  EXPECT_NEAR(ab[0].right, 516, 1e-3);
  EXPECT_NEAR(ab[0].bottom, 570, 1e-3);
  EXPECT_NEAR(ab[0].top, 586, 1e-3);
  EXPECT_NEAR(ab[1].left, 510, 1e-3);
  EXPECT_NEAR(ab[1].right, 526, 1e-3);
}

TEST_F(FontTest, SetsAndBytesSelectTheirLists) {
  struct Case {
    const char* what;
    int set;
    std::string text;
    std::vector<int> cells;
  } cases[] = {
      {"set 1 is the slanted face", 1, "A~", {161, 222}},
      {"above 1 counts as 1", 2, "A~", {161, 222}},
      {"a negative set draws nothing", -1, "AB", {}},
      {"space and 127 are blank cells that still advance", 0, " \x7f", {0, 95}},
      {"set 0: bytes outside 32 to 127 draw nothing", 0, "\x01\x1f\x80\x9f\xa0\xff", {}},
      {"set 1: 1 to 31 are lists 97 to 127, 160 to 255 lists 0 to 95", 1, "\x01\x1f\xa0\xff\x80", {97, 127, 0, 95}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Cells(Drawn(0, 0, c.set, "%s", c.text.c_str())), c.cells);
  }
  std::vector<Quad> digits = Drawn(100, 100, 0, "%d", 42);
  EXPECT_EQ(Cells(digits), (std::vector<int>{'4' - 32, '2' - 32}));
  std::vector<Quad> pen = Drawn(0, 0, 0,
                                " \x7f"
                                "A");
  ASSERT_EQ(pen.size(), 3u);
  EXPECT_NEAR(pen[2].left, 20, 1e-3) << "the pen moved 10 units for each blank cell";
}

TEST_F(FontTest, LongTextsAreCutTo255Glyphs) {
  std::string text(300, 'x');
  glCalls.clear();
  glRecording = true;
  PrintText(0, 0, 0, "%s!", text.c_str());
  glRecording = false;
  int drawn = -1;
  for (const GlCall& c : glCalls)
    if (std::string(c.name) == "glCallLists") drawn = static_cast<int>(c.arguments[0]);
  EXPECT_EQ(drawn, 255);
}

TEST_F(FontTest, StateAroundACall) {
  GLfloat projection[16], projectionAfter[16], modelView[16], modelViewAfter[16];
  glTranslatef(1, 2, 3);
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  glGetFloatv(GL_MODELVIEW_MATRIX, modelView);

  // A null format touches nothing at all.
  glCalls.clear();
  glRecording = true;
  PrintText(0, 0, 0, nullptr);
  glRecording = false;
  EXPECT_TRUE(glCalls.empty());

  // An empty text draws nothing, yet binds the atlas and leaves the depth test on.
  glDisable(GL_DEPTH_TEST);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_TRUE(Drawn(0, 0, 0, "").empty());
  GLint bound = 0, mode = 0, listBase = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  glGetIntegerv(GL_LIST_BASE, &listBase);
  EXPECT_EQ(static_cast<GLuint>(bound), fontTexture);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(mode, GL_MODELVIEW);
  EXPECT_EQ(static_cast<GLuint>(listBase), fontListBase - 32);
  glGetFloatv(GL_PROJECTION_MATRIX, projectionAfter);
  glGetFloatv(GL_MODELVIEW_MATRIX, modelViewAfter);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(projectionAfter[i], projection[i]);
    EXPECT_EQ(modelViewAfter[i], modelView[i]);
  }
}

}  // namespace
