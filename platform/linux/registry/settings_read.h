// The settings file as the registry last read it. Reading never changes the
// file, and the file is read again only when it has changed.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

#include "reg_file.h"

// Past this the file is neither read nor written: a settings file is a few
// hundred bytes.
inline constexpr std::size_t settingsSizeLimit = 64 * 1024 * 1024;

enum class FileState { Missing, Unreadable, Read };

struct LoadedFile {
  std::string path;
  bool loaded = false;
  bool present = false;  // something is at the path
  struct stat seen {};   // what was there, to notice a change
  FileState state = FileState::Missing;
  RegTree tree;
};

// Where HKEY_CURRENT_USER lives: DRALIN_REGISTRY, or the user's config folder.
std::string RegistryPath();

enum class ReadResult { Missing, NotRegular, TooLarge, Failed, Read };

// Opening never waits (a FIFO, a device), and only a regular file of at most
// the limit is read. seen becomes what was opened, once fstat tells it.
ReadResult ReadSettings(const std::string& path, std::string& bytes, struct stat& seen, int& error);

// Reads the file again only when it is another file or has changed since, so
// each message about it is said once.
void RefreshSettings();

// The file as last read or written.
const LoadedFile& LoadedSettings();

// A write renamed the text over the file that made is: the reader takes it,
// and the next stat finds the file it came from.
void TakeWrittenSettings(const std::string& path, const struct stat& made, const std::string& text);
