#include "sound_library.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>

#include "../layer.h"

namespace {

// The sonames the Debian packages libsdl2-2.0-0 and libsdl2-mixer-2.0-0 install.
const char* const sdlName = "libSDL2-2.0.so.0";
const char* const mixerName = "libSDL2_mixer-2.0.so.0";

// ALSA prints its own errors on stderr, eight lines of them when a machine
// has no sound card, before SDL gives up on it and says why in one line
// (which the player passes on). Its documented error handler takes them: they
// go to the trace, where a bug report finds them. libasound is opened here
// only to set it; SDL loads the same library when it tries ALSA, and a machine
// without it has nothing to silence.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error, const char* format, ...);

void TraceAlsaError(const char* file, int line, const char* function, int, const char* format, ...) {
  if (!LayerTracing()) return;
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  LayerTrace("ALSA %s:%d (%s): %s", file != nullptr ? file : "?", line, function != nullptr ? function : "?", text);
}

void QuietAlsa() {
  // Kept open for the run, so that the handler stays set.
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (alsa == nullptr) return;
  using SetHandler = int (*)(AlsaErrorHandler);
  auto setHandler = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
  if (setHandler != nullptr) setHandler(TraceAlsaError);
}

template <typename Function>
bool Find(void* library, const char* name, Function& function, const char*& missing) {
  void* symbol = dlsym(library, name);
  if (symbol == nullptr) missing = name;
  function = reinterpret_cast<Function>(symbol);
  return symbol != nullptr;
}

bool Load(SoundLibrary& sound) {
  void* sdl = dlopen(sdlName, RTLD_NOW | RTLD_LOCAL);
  void* mixer = sdl != nullptr ? dlopen(mixerName, RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (mixer == nullptr) {
    const char* why = dlerror();
    std::fprintf(stderr, "dralin: the music cannot play: %s cannot be loaded (%s)\n",
                 sdl == nullptr ? sdlName : mixerName, why != nullptr ? why : "no reason given");
    return false;
  }
  const char* missing = nullptr;
  bool found = Find(sdl, "SDL_InitSubSystem", sound.SDL_InitSubSystem, missing) &&
               Find(sdl, "SDL_QuitSubSystem", sound.SDL_QuitSubSystem, missing) &&
               Find(sdl, "SDL_GetError", sound.SDL_GetError, missing) &&
               Find(sdl, "SDL_setenv", sound.SDL_setenv, missing) &&
               Find(sdl, "SDL_RWFromFP", sound.SDL_RWFromFP, missing) &&
               Find(mixer, "Mix_OpenAudio", sound.Mix_OpenAudio, missing) &&
               Find(mixer, "Mix_CloseAudio", sound.Mix_CloseAudio, missing) &&
               Find(mixer, "Mix_LoadMUSType_RW", sound.Mix_LoadMUSType_RW, missing) &&
               Find(mixer, "Mix_FreeMusic", sound.Mix_FreeMusic, missing) &&
               Find(mixer, "Mix_PlayMusic", sound.Mix_PlayMusic, missing) &&
               Find(mixer, "Mix_SetMusicPosition", sound.Mix_SetMusicPosition, missing) &&
               Find(mixer, "Mix_HaltMusic", sound.Mix_HaltMusic, missing);
  if (!found) {
    std::fprintf(stderr, "dralin: the music cannot play: %s or %s has no function %s\n", sdlName, mixerName, missing);
    return false;
  }
  QuietAlsa();
  // Never closed: SDL's audio thread runs in them.
  return true;
}

}  // namespace

const SoundLibrary* LayerSoundLibrary() {
  static SoundLibrary sound = {};
  static const bool loaded = Load(sound);
  return loaded ? &sound : nullptr;
}
