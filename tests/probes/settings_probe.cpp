// Prints what ReadSaverSettings makes of the current user's registry.
#include <cstdio>

#include "../../host/session.h"

int main() {
  SaverSession* session = CreateSaverSession();
  // Shows whether the "Mute Sound" field was assigned at all.
  const LONG unset = static_cast<LONG>(0xDEADBEEFu);
  session->muteSound = unset;
  ReadSaverSettings(session);
  std::printf("passwordDelay=%ld mouseThreshold=%ld muteSound=", static_cast<long>(session->passwordDelay),
              static_cast<long>(session->mouseThreshold));
  if (session->muteSound == unset)
    std::printf("unset\n");
  else
    std::printf("%ld\n", static_cast<long>(session->muteSound));
  DestroySaverSession(session);
  return 0;
}
