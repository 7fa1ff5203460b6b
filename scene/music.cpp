#include "music.h"

#include "../platform/win32.h"

bool musicAvailable = false;

void StartMusic() {
  MCIERROR opened = mciSendStringA("open c:/scrdata/audio.mp3 type mpegvideo alias music", nullptr, 0, nullptr);
  musicAvailable = opened == 0;
  // Sent whatever the open gave: without a device it fails, harmlessly.
  mciSendStringA("play music from 0 repeat", nullptr, 0, nullptr);
}

void StopMusic() {
  mciSendStringA("stop music", nullptr, 0, nullptr);
  mciSendStringA("close music", nullptr, 0, nullptr);
}
