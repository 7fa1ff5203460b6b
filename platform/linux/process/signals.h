// Signals (signals.cpp): SIGTERM, SIGINT and SIGHUP ask for the end, which the
// next pump carries out by destroying our windows.
#pragma once

void LayerInstallSignalHandlers();
bool LayerEndRequested();
// The same end asked for by the layer itself, as an end signal asks for it.
void LayerRequestEnd();
// Readable once the end is requested: for loops that wait in poll.
int LayerEndRequestFd();
