// CPU and wall time of one whole frame, DrawFrame and SwapBuffers, at 800 x 600
// on Mesa's software renderer under Xvfb, through the saver's own window and
// context; and of the scene's set-up.
#include <benchmark/benchmark.h>

#include "../../platform/win32.h"
#include "../../resources/resource_ids.h"
#include "../../scene/frame.h"
#include "../../scene/scene.h"
#include "../support/xvfb.h"

namespace {

HDC deviceContext = nullptr;

bool PrepareWindow() {
  static bool ready = [] {
    if (!StartPrivateXvfb()) return false;
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = "Bench";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, "Bench", "Bench", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr,
                                  nullptr, nullptr);
    deviceContext = GetDC(window);
    PIXELFORMATDESCRIPTOR request = {};
    request.nSize = sizeof request;
    request.nVersion = 1;
    request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    int format = ChoosePixelFormat(deviceContext, &request);
    if (format == 0 || !SetPixelFormat(deviceContext, format, &request)) return false;
    wglMakeCurrent(deviceContext, wglCreateContext(deviceContext));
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

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  StopPrivateXvfb();
  return 0;
}
