// mciSendStringA over SDL2_mixer: "mpegvideo" (and the other sound device
// types) play what SDL2_mixer decodes, the decoder chosen by the file name's
// extension. Drive c: is a folder of the user's.
// SDL is loaded at the first open of a file that is there (sound_library.cpp).
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "../layer.h"
#include "../ascii.h"
#include "mci_command.h"
#include "sound_library.h"

namespace {

struct Device {
  Mix_Music* music;
};
std::map<std::string, Device> devices;  // by lower-cased alias or element
bool audioOpen = false;
const SoundLibrary* sound = nullptr;  // set by the first open that reaches SDL
// Why no audio output could be had, said once a file that decodes is opened:
// for a file that does not, the device is not the cause.
std::string noOutput;
bool noOutputSaid = false;

std::string DriveC() {
  const char* chosen = std::getenv("DRALIN_DRIVE_C");
  if (chosen != nullptr && chosen[0] != '\0') return chosen;
  return LayerUserFolder("XDG_DATA_HOME", ".local/share") + "/dralin/drive_c";
}

// The entry of folder named name, exactly or else in another case.
bool FindEntry(const std::string& folder, const std::string& name, std::string& found) {
  struct stat info {};
  if (stat((folder + "/" + name).c_str(), &info) == 0) {
    found = name;
    return true;
  }
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return false;
  bool ok = false;
  while (dirent* entry = readdir(listing)) {
    if (AsciiLowered(entry->d_name) == AsciiLowered(name)) {
      found = entry->d_name;
      ok = true;
      break;
    }
  }
  closedir(listing);
  return ok;
}

// "c:/scrdata/audio.mp3" (or with backslashes) to a file below drive c's
// folder; other paths are taken as they are. False when it is not there.
bool LocalPath(const std::string& element, std::string& path) {
  bool driveC = element.size() >= 2 && (element[0] == 'c' || element[0] == 'C') && element[1] == ':';
  if (!driveC) {
    if (element.size() >= 2 && element[1] == ':') return false;  // a drive we do not have
    path = element;
    return access(path.c_str(), F_OK) == 0;
  }
  path = DriveC();
  std::string part;
  for (std::size_t i = 2; i <= element.size(); ++i) {
    char c = i < element.size() ? element[i] : '/';
    if (c != '/' && c != '\\') {
      part += c;
      continue;
    }
    if (part.empty()) continue;
    std::string found;
    if (!FindEntry(path, part, found)) return false;
    path += "/" + found;
    part.clear();
  }
  return true;
}

// Sound out, or, where none can be had, silently through SDL's dummy driver.
bool OpenAudio() {
  if (audioOpen) return true;
  sound = LayerSoundLibrary();
  if (sound == nullptr) return false;
  auto open = [] {
    return sound->SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 &&
           sound->Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 2048) == 0;
  };
  if (!open()) {
    noOutput = sound->SDL_GetError();
    sound->SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sound->SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!open()) {
      std::fprintf(stderr, "dralin: the sound system cannot start: %s\n", sound->SDL_GetError());
      sound->SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
  }
  audioOpen = true;
  return true;
}

void CloseAudioWhenUnused() {
  if (!audioOpen || !devices.empty()) return;
  sound->Mix_CloseAudio();
  sound->SDL_QuitSubSystem(SDL_INIT_AUDIO);
  audioOpen = false;
}

bool KnownSoundType(const std::string& type) {
  return type == "mpegvideo" || type == "waveaudio" || type == "sequencer";
}

// With no type given, the element's extension has to name one.
bool TypeFromExtension(const std::string& element) {
  std::size_t dot = element.rfind('.');
  if (dot == std::string::npos) return false;
  std::string extension = AsciiLowered(element.substr(dot + 1));
  for (const char* known : {"mp3", "wav", "ogg", "flac", "mid", "midi", "mp2", "mpa"})
    if (extension == known) return true;
  return false;
}

// SDL2_mixer's decoder for the file's extension; by its first bytes otherwise.
Mix_MusicType DecoderFor(const std::string& path) {
  std::size_t dot = path.rfind('.');
  std::string extension = dot == std::string::npos ? "" : AsciiLowered(path.substr(dot + 1));
  if (extension == "mp3" || extension == "mp2" || extension == "mpa") return MUS_MP3;
  if (extension == "wav") return MUS_WAV;
  if (extension == "ogg") return MUS_OGG;
  if (extension == "flac") return MUS_FLAC;
  if (extension == "mid" || extension == "midi") return MUS_MID;
  return MUS_NONE;
}

// A file at a path the user chose: opened without blocking (a FIFO would wait
// for a writer for ever) and used only when it is a regular file. -1 otherwise.
int OpenRegularFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return fd;
  std::fprintf(stderr, "dralin: the music file %s is not a regular file; it is taken as missing\n", path.c_str());
  close(fd);
  return -1;
}

// libmpg123 writes what it finds wrong in a stream straight to stderr, and
// SDL_mixer offers no way to quiet its handle; the load is where a file that
// is no MP3 shows it. What is written meanwhile goes to the trace, as ALSA's
// errors do (sound_library.cpp), and the user gets one line of ours.
Mix_Music* LoadMusic(std::FILE* file, Mix_MusicType type) {
  int kept = fcntl(2, F_DUPFD_CLOEXEC, 3);
  int capture = kept >= 0 ? memfd_create("dralin-decoder", MFD_CLOEXEC) : -1;
  std::fflush(stderr);
  bool captured = capture >= 0 && dup2(capture, 2) == 2;
  // The stream owns the file from here, and the music the stream.
  Mix_Music* music = sound->Mix_LoadMUSType_RW(sound->SDL_RWFromFP(file, SDL_TRUE), type, SDL_TRUE);
  std::fflush(stderr);
  if (captured) dup2(kept, 2);
  if (kept >= 0) close(kept);
  if (capture < 0) return music;
  std::string text;
  char chunk[4096];
  ssize_t got;
  while (text.size() < 65536 && (got = pread(capture, chunk, sizeof chunk, static_cast<off_t>(text.size()))) > 0)
    text.append(chunk, static_cast<std::size_t>(got));
  close(capture);
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) LayerTrace("decoder: %s", text.substr(at, end - at).c_str());
    at = end + 1;
  }
  return music;
}

MCIERROR Open(const MciCommand& command) {
  if (!command.type.empty() && !KnownSoundType(command.type)) return MCIERR_INVALID_DEVICE_NAME;
  if (command.type.empty() && !TypeFromExtension(command.device)) return MCIERR_EXTENSION_NOT_FOUND;
  std::string name = AsciiLowered(command.alias.empty() ? command.device : command.alias);
  if (devices.count(name) != 0) return command.alias.empty() ? MCIERR_DEVICE_OPEN : MCIERR_DUPLICATE_ALIAS;
  std::string path;
  if (!LocalPath(command.device, path)) return MCIERR_FILE_NOT_FOUND;
  int fd = OpenRegularFile(path);
  if (fd < 0) return MCIERR_FILE_NOT_FOUND;
  if (!OpenAudio()) {
    close(fd);
    return MCIERR_INVALID_DEVICE_NAME;
  }
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) {
    close(fd);
    CloseAudioWhenUnused();
    return MCIERR_FILE_NOT_FOUND;
  }
  struct stat info {};
  bool empty = fstat(fd, &info) == 0 && info.st_size == 0;
  Mix_Music* music = LoadMusic(file, DecoderFor(path));
  if (music == nullptr) {
    // What Windows answers for a file its device cannot play; the saver runs
    // on without music.
    if (empty)
      std::fprintf(stderr, "dralin: cannot play the music file %s: it is empty\n", path.c_str());
    else
      std::fprintf(stderr, "dralin: cannot play the music file %s: the decoder finds no music in it (%s)\n",
                   path.c_str(), sound->SDL_GetError());
    CloseAudioWhenUnused();
    return MCIERR_INVALID_FILE;
  }
  if (!noOutput.empty() && !noOutputSaid) {
    std::fprintf(stderr, "dralin: no audio output (%s); the music plays silently\n", noOutput.c_str());
    noOutputSaid = true;
  }
  devices[name] = Device{music};
  return 0;
}

MCIERROR Run(const MciCommand& command) {
  if (command.verb == MciVerb::Open) return Open(command);
  auto found = devices.find(AsciiLowered(command.device));
  if (found == devices.end()) return MCIERR_INVALID_DEVICE_NAME;
  Mix_Music* music = found->second.music;
  switch (command.verb) {
    case MciVerb::Play:
      // Returns at once; SDL mixes in its own thread. -1 loops without end.
      if (sound->Mix_PlayMusic(music, command.repeat ? -1 : 1) != 0) return MCIERR_INVALID_FILE;
      if (command.hasFrom && command.from != 0 && sound->Mix_SetMusicPosition(command.from / 1000.0) != 0)
        return MCIERR_OUTOFRANGE;
      return 0;
    case MciVerb::Stop: sound->Mix_HaltMusic(); return 0;
    case MciVerb::Close:
      sound->Mix_HaltMusic();
      sound->Mix_FreeMusic(music);
      devices.erase(found);
      CloseAudioWhenUnused();
      return 0;
    case MciVerb::Open: break;
  }
  return 0;
}

}  // namespace

MCIERROR WINAPI mciSendStringA(LPCSTR command, LPSTR returnString, UINT returnLength, HWND callback) {
  MciCommand parsed;
  MCIERROR result = ParseMciCommand(command, parsed);
  if (result == 0) result = Run(parsed);
  // Nothing is returned in text; an empty answer where a buffer was given.
  if (returnString != nullptr && returnLength > 0) returnString[0] = '\0';
  LayerTrace("mciSendStringA(%s, ..., %u, %lu) = %u", TraceText(command).c_str(), returnLength, LayerWindowId(callback),
             result);
  return result;
}
