#include "music.h"

bool musicAvailable = false;

// The music comes with the music work.
void StartMusic() {}
void StopMusic() {}
