// The layer-shell protocol's client header. One of its arguments is named
// "namespace", which C++ cannot take as a parameter name.
#pragma once

#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client.h"
#undef namespace
