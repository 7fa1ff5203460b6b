#include "../layer.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string commandLine;
std::string arguments;
std::string executableFolder;
bool executableFolderKnown = false;

// Windows loads a program at this address; any constant nonzero handle serves.
HINSTANCE const moduleInstanceHandle = reinterpret_cast<HINSTANCE>(static_cast<ULONG_PTR>(0x400000));

}  // namespace

void LayerStartProcess(int argc, char** argv) {
  // The program name in double quotes, then each argument as given, one space
  // apart. A Windows name cannot hold a double quote; one in ours would end the
  // name early for the saver's parse, so it is left out.
  // assign(1, c) rather than = "\"": GCC 12 at -O3 warns of an overlap in
  // the latter's inlined copy that cannot happen (-Wrestrict).
  commandLine.assign(1, '"');
  for (const char* c = argc > 0 && argv[0] != nullptr ? argv[0] : "dralin"; *c != '\0'; ++c)
    if (*c != '"') commandLine += *c;
  commandLine += '"';
  arguments.clear();
  for (int i = 1; i < argc; ++i) {
    if (i > 1) arguments += ' ';
    arguments += argv[i];
  }
  if (!arguments.empty()) commandLine += ' ' + arguments;
}

LPSTR LayerArguments() { return arguments.data(); }

HINSTANCE LayerModuleInstance() { return moduleInstanceHandle; }

LPSTR WINAPI GetCommandLineA() {
  LayerTrace("GetCommandLineA() = %s", TraceText(commandLine.c_str()).c_str());
  return commandLine.data();
}

const std::string& LayerExecutableFolder() {
  if (!executableFolderKnown) {
    executableFolderKnown = true;
    std::string path(4096, '\0');
    ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length > 0) {
      path.resize(static_cast<std::size_t>(length));
      std::size_t slash = path.rfind('/');
      executableFolder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    } else {
      executableFolder.assign(1, '.');
    }
  }
  return executableFolder;
}

std::string LayerUserFolder(const char* variable, const char* homeFallback) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') {
    const passwd* entry = getpwuid(getuid());
    home = entry != nullptr ? entry->pw_dir : "/";
  }
  return std::string(home) + "/" + homeFallback;
}

long LayerProcessStatus(const char* field) {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long value = -1;
  std::size_t length = std::strlen(field);
  while (std::fgets(line, sizeof line, status) != nullptr)
    if (std::strncmp(line, field, length) == 0) value = std::strtol(line + length, nullptr, 10);
  std::fclose(status);
  return value;
}
