// The layer's trace (DRALIN_TRACE=1) read back into calls.
#pragma once

#include <string>
#include <vector>

// One traced call, from a line of the form
//   Name(arguments) = result [details] [more details]
// where " = result" and the bracketed groups are each optional.
struct TraceCall {
  std::string name;       // empty for a line that is not a call
  std::string arguments;  // between the parentheses, as written
  std::string call;       // name(arguments); the whole line when it is not a call
  bool hasResult = false;
  std::string result;                // after " = ", before the first group
  std::vector<std::string> details;  // each trailing group's text without its brackets, in order
};

// The calls of a trace, in order. Empty lines and the layer's messages to the
// user ("dralin: ...") are skipped. Any other line that is not a call (another
// library's message, a line cut at the layer's length limit) is kept with an
// empty name and the whole line as its call, so a comparison of whole traces
// sees it.
//
// Strings among the arguments are quoted but may hold any character, a quote
// included, so the line is read from both ends: the groups are taken off its
// end first (a group never holds " [", and neither a result nor the arguments
// end in "]"); then the arguments end at the first ") = " after which the rest
// is one result, that is one word without spaces or parentheses or one quoted
// string; without such a ") = " there is no result and the arguments end at the
// line's last ")".
std::vector<TraceCall> ParseTrace(const std::string& stderrText);

// The call with its result as the line shows them, without the groups.
std::string CallAndResult(const TraceCall& call);
