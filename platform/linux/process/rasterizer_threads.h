// Mesa's llvmpipe thread count (rasterizer_threads.cpp): LP_NUM_THREADS set,
// unless the user did, just before the first GLX call on the display, and taken
// out of the environment again right after it, from the size of the window that
// call is made for and the CPUs the process may use. The value the screen was
// made with, or empty when Mesa chose.
#pragma once

#include <string>

void LayerRasterizerWindowSize(int width, int height);
int LayerRasterizerThreadsFor(long pixels, int cpus);
void LayerChooseRasterizerThreads();
void LayerForgetRasterizerThreads();
const std::string& LayerRasterizerThreads();
