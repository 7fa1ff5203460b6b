/*
 * Runs the program once in the mode that the command line chose. The instance handle and mode are
 * stored before anything else uses them, and the session is created and filled before a mode
 * starts and destroyed after it ends. With ModeNone, only the settings are read.
 */
#include "../display/run_saver.h"
#include "../resources/resource_ids.h"
#include "command_line.h"
#include "credits_dialog.h"
#include "password.h"
#include "run_mode.h"
#include "session.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
  moduleInstance = instance;

  CommandLineChoice choice = ParseCommandLine(GetCommandLineA());
  runMode = choice.mode;
  HWND parentWindow = choice.parentWindow;

  currentSession = CreateSaverSession();
  if (currentSession == nullptr) return 0;
  ReadSaverSettings(currentSession);
  TouchSaverOwnKey();

  if (runMode == ModeChangePassword) ChangeSaverPassword(parentWindow);
  if (runMode == ModeConfigure)
    DialogBoxParamA(moduleInstance, MAKEINTRESOURCEA(CreditsDialogId), parentWindow, CreditsDialogProc, 0);
  if (runMode == ModePreview || runMode == ModeSaver) RunSaver(parentWindow, showCommand);

  DestroySaverSession(currentSession);
  currentSession = nullptr;
  return 0;
}
