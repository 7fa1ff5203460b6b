// Finding a window of the program under test by its title.
#pragma once

#include <X11/Xlib.h>

#include <string>

// The first viewable window of that name at or below under; 0 when none.
Window FindNamedWindow(Display* d, Window under, const std::string& name);
