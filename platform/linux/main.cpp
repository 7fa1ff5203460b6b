// The process entry of the Linux build: hands over to the saver's WinMain as
// Windows would.
#include "layer.h"

int main(int argc, char** argv) {
  LayerStartProcess(argc, argv);
  LayerInstallSignalHandlers();
  return WinMain(LayerModuleInstance(), nullptr, LayerArguments(), SW_SHOWNORMAL);
}
