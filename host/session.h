// The one session record and the settings that govern closing.
#pragma once

#include "../platform/win32.h"

struct SaverSession {
  HWND window;
  LONG passwordDelay;   // seconds
  LONG mouseThreshold;  // pixels
  LONG muteSound;
  POINT cursorOrigin;
  DWORD startTick;
  LONG verifyingPassword;
  LONG closeRequested;
};

extern SaverSession* currentSession;

// Null only when memory is exhausted.
SaverSession* CreateSaverSession();
void DestroySaverSession(SaverSession* session);

// Defaults first, then whatever the screen-saver key supplies.
void ReadSaverSettings(SaverSession* session);

// Opens the saver's own key and closes it again; nothing depends on it.
void TouchSaverOwnKey();
