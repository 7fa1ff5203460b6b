// dralin --xscreensaver-add: DRALIN's display mode added to the user's
// XScreenSaver list (~/.xscreensaver), the way xscreensaver-settings keeps it.
#pragma once

// Says on stdout what it did, or on stderr why it could not; the exit code.
int LayerAddToXScreenSaver();
