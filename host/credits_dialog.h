/*
 * Declares the dialog procedure that WinMain passes to DialogBoxParamA.
 */
#pragma once

#include "../platform/win32.h"

INT_PTR CALLBACK CreditsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
