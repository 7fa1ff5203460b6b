// The wait and the on/off, where Windows keeps them: HKEY_CURRENT_USER\Control
// Panel\Desktop, ScreenSaveTimeOut (seconds, a string) and ScreenSaveActive
// ("1" or "0"), read through the registry's reader of the settings file.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../registry/settings_read.h"
#include "watch.h"

namespace {

const char desktopKey[] = "HKEY_CURRENT_USER\\Control Panel\\Desktop";
const unsigned defaultTimeout = 600;
// Windows' own control panel offers a minute at least; the watcher takes any
// second up to a day.
const unsigned longestTimeout = 24 * 60 * 60;

// The bad text last said for each value, so a message is said once.
std::string saidTimeout, saidActive;

const RegValue* DesktopValue(const char* name) {
  const RegKey* key = RegFindKey(LoadedSettings().tree, RegKeyIndex(desktopKey));
  return key == nullptr ? nullptr : RegFindValue(*key, name);
}

void SayOnce(std::string& said, const std::string& text, const char* name, const char* used) {
  if (said == text) return;
  said = text;
  std::fprintf(stderr, "dralin: %s: %s is \"%s\", not %s; %s is used\n", LoadedSettings().path.c_str(), name,
               text.c_str(), std::string(name) == "ScreenSaveTimeOut" ? "a number of seconds" : "\"1\" or \"0\"", used);
}

// The string's text without the terminating zeros REG_SZ data carries.
std::string Text(const RegValue& value) {
  std::string text = value.data;
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

}  // namespace

WatchSettings LayerWatchSettings() {
  RefreshSettings();
  WatchSettings settings{defaultTimeout, true};
  if (const RegValue* value = DesktopValue("ScreenSaveTimeOut")) {
    std::string text = Text(*value);
    char* end = nullptr;
    unsigned long seconds = text.empty() ? 0 : std::strtoul(text.c_str(), &end, 10);
    bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    if (value->type != REG_SZ || !digits || seconds == 0 || seconds > longestTimeout) {
      SayOnce(saidTimeout, value->type == REG_SZ ? text : "(not a string)", "ScreenSaveTimeOut", "600");
    } else {
      settings.timeoutSeconds = static_cast<unsigned>(seconds);
      saidTimeout.clear();
    }
  }
  if (const RegValue* value = DesktopValue("ScreenSaveActive")) {
    std::string text = Text(*value);
    if (value->type == REG_SZ && (text == "1" || text == "0")) {
      settings.active = text == "1";
      saidActive.clear();
    } else {
      SayOnce(saidActive, value->type == REG_SZ ? text : "(not a string)", "ScreenSaveActive", "\"1\"");
    }
  }
  return settings;
}
