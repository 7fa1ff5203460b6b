// SDL2 and SDL2_mixer, loaded when the first sound is opened rather than with
// the program: they bring the codecs and the sound servers' libraries, which a
// run without music never needs. The headers give the types only.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

// The functions the player calls, by their SDL names.
struct SoundLibrary {
  decltype(&::SDL_InitSubSystem) SDL_InitSubSystem;
  decltype(&::SDL_QuitSubSystem) SDL_QuitSubSystem;
  decltype(&::SDL_GetError) SDL_GetError;
  decltype(&::SDL_setenv) SDL_setenv;
  decltype(&::SDL_RWFromFP) SDL_RWFromFP;
  decltype(&::Mix_OpenAudio) Mix_OpenAudio;
  decltype(&::Mix_CloseAudio) Mix_CloseAudio;
  decltype(&::Mix_LoadMUSType_RW) Mix_LoadMUSType_RW;
  decltype(&::Mix_FreeMusic) Mix_FreeMusic;
  decltype(&::Mix_PlayMusic) Mix_PlayMusic;
  decltype(&::Mix_SetMusicPosition) Mix_SetMusicPosition;
  decltype(&::Mix_HaltMusic) Mix_HaltMusic;
};

// Loaded at the first call and kept for the rest of the run. Null when it
// cannot be loaded, which the first call says in one line on stderr.
const SoundLibrary* LayerSoundLibrary();
