// CPU cost of one fountain step on Mesa's software renderer under Xvfb:
// UpdateEmitter, DrawParticles with a real context, AdvanceColourCycle.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include "../../scene/particles.h"
#include "../support/gl_context.h"
#include "../support/xvfb.h"

namespace {

// A full-screen-sized context in the state the particle pass runs in.
bool PrepareFountain() {
  static bool ready = [] {
    if (!StartPrivateXvfb() || !MakeTestGlContext(800, 600)) return false;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, 800.0 / 600.0, 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    InitParticles();
    return true;
  }();
  return ready;
}

void FountainStep(benchmark::State& state, bool finishEachFrame) {
  if (!PrepareFountain()) {
    state.SkipWithError("no GL context");
    return;
  }
  for (auto _ : state) {
    UpdateEmitter();
    DrawParticles();
    AdvanceColourCycle();
    // With it, the renderer's rasterising of the strips is counted as well.
    if (finishEachFrame) glFinish();
  }
  glFinish();
}
BENCHMARK_CAPTURE(FountainStep, calls_only, false)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(FountainStep, rendered, true)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
