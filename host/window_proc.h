// The saver window's message handler and the closing rules it applies.
#pragma once

#include "session.h"

LRESULT CALLBACK SaverWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void RequestClose(SaverSession* session);
void BeginPasswordCheck(SaverSession* session);
void EndPasswordCheck(SaverSession* session);
