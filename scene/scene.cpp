#include "scene.h"

// The scene's set-up comes with the scene work.
void InitScene(int, int) {}
