// The process's clock for the layer's own use (clock.cpp).
#pragma once

#include "../../win32.h"

// The tick count as GetTickCount gives it (test clock included): not traced.
DWORD LayerTickCount();
