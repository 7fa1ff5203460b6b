// CPU and wall time of one whole frame, DrawFrame and SwapBuffers, at 800 x 600
// on Mesa's software renderer under Xvfb, through the saver's own window and
// context; and of the scene's set-up.
#include <benchmark/benchmark.h>

#include "../../platform/win32.h"
#include "../../resources/resource_ids.h"
#include "../../scene/frame.h"
#include "../../scene/scene.h"
#include "../probes/probe_window.h"
#include "../support/xvfb.h"

namespace {

HDC deviceContext = nullptr;

bool PrepareWindow() {
  static bool ready = [] {
    if (!StartPrivateXvfb()) return false;
    deviceContext = OpenProbeWindow("Bench", 800, 600);
    if (deviceContext == nullptr) return false;
    return true;
  }();
  return ready;
}

void SceneSetUp(benchmark::State& state) {
  if (!PrepareWindow()) {
    state.SkipWithError("no window or context");
    return;
  }
  for (auto _ : state) {
    InitScene(800, 600);
    glFinish();
  }
}
BENCHMARK(SceneSetUp)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

void FrameAndSwap(benchmark::State& state) {
  if (!PrepareWindow()) {
    state.SkipWithError("no window or context");
    return;
  }
  InitScene(800, 600);
  for (auto _ : state) {
    DrawFrame();
    SwapBuffers(deviceContext);
    glFinish();
  }
}
BENCHMARK(FrameAndSwap)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
