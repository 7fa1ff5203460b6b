/*
 * Writes trace lines to stderr while tracing is on, which the environment decides at the first
 * question and a test may override. LayerTrace formats into a fixed buffer and sends text and
 * newline in one fwrite. The text helpers return strings by value, so a caller's c_str() lasts
 * until its LayerTrace call ends.
 */
#include "../layer.h"
#include "../test_controls.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int traceState = -1;  // -1: DRALIN_TRACE not looked at yet

}  // namespace

bool LayerTracing() {
  if (traceState < 0) [[unlikely]] {
    const char* value = std::getenv("DRALIN_TRACE");
    traceState = (value != nullptr && std::strcmp(value, "1") == 0) ? 1 : 0;
  }
  return traceState == 1;
}

void LayerTestSetTrace(bool on) { traceState = on ? 1 : 0; }

void LayerTrace(const char* format, ...) {
  if (!LayerTracing()) return;
  // Built whole first, so one call stays one line even beside other writers.
  char line[1024];
  va_list arguments;
  va_start(arguments, format);
  int length = std::vsnprintf(line, sizeof line - 1, format, arguments);
  va_end(arguments);
  if (length < 0) return;
  // vsnprintf returns the length the whole text needs, so a 2000-character message is cut to 1022
  // characters, with the newline at index 1022.
  std::size_t used =
      static_cast<std::size_t>(length) < sizeof line - 1 ? static_cast<std::size_t>(length) : sizeof line - 2;
  line[used] = '\n';
  std::fwrite(line, 1, used + 1, stderr);
  std::fflush(stderr);
}

std::string TraceText(const char* text) {
  if (text == nullptr) return "NULL";
  std::string shown = "\"";
  for (const char* p = text; *p != '\0'; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 32 || c == 127) {
      // Control characters would break the one-line rule.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      shown += escaped;
    } else {
      shown += static_cast<char>(c);
    }
  }
  shown += '"';
  return shown;
}

std::string TraceResourceName(const char* name) {
  // Tested before the name is read as text, since a small number is no address; a null name shows
  // as 0.
  if (IS_INTRESOURCE(name)) return std::to_string(HandleNumber(name));
  return TraceText(name);
}
