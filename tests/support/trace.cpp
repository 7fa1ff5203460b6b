/*
 * Turns the stderr text of a traced run into a list of calls that tests can compare. Each line
 * loses its bracketed groups from the right, then is split into name, arguments and result from
 * the left. A line that does not fit this form stays in the list as plain text.
 */
#include "trace.h"

#include <cctype>

#include "run_program.h"

namespace {

bool IsResult(const std::string& text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return true;
  return !text.empty() && text.find_first_of(" ()\"") == std::string::npos;
}

bool ParseCall(const std::string& line, TraceCall* call) {
  std::size_t open = 0;
  while (open < line.size() && (std::isalnum(static_cast<unsigned char>(line[open])) || line[open] == '_')) ++open;
  if (open == 0 || open == line.size() || line[open] != '(') return false;
  std::size_t end = line.size();
  std::vector<std::string> details;
  // A group must start beyond the opening parenthesis, so end stays above open and this index
  // stays valid.
  while (line[end - 1] == ']') {
    std::size_t start = line.rfind(" [", end - 1);
    if (start == std::string::npos || start <= open) return false;
    // Groups come off last first, so each goes to the front: "F(1) = 0 [a] [b]" yields b, then a,
    // stored as a, b.
    details.insert(details.begin(), line.substr(start + 2, end - start - 3));
    end = start;
  }
  std::string head = line.substr(0, end);
  std::size_t close = std::string::npos;
  // In F("a) = b c") = 0 the first match leaves a rest with spaces, which is no result, so the
  // search goes on and finds 0.
  for (std::size_t at = head.find(") = ", open); at != std::string::npos; at = head.find(") = ", at + 1)) {
    if (IsResult(head.substr(at + 4))) {
      close = at;
      call->hasResult = true;
      call->result = head.substr(at + 4);
      break;
    }
  }
  if (close == std::string::npos) {
    if (head.back() != ')') return false;
    close = head.size() - 1;
  }
  call->name = line.substr(0, open);
  call->arguments = line.substr(open + 1, close - open - 1);
  call->call = line.substr(0, close + 1);
  call->details = details;
  return true;
}

}  // namespace

std::vector<TraceCall> ParseTrace(const std::string& stderrText) {
  std::vector<TraceCall> calls;
  for (const std::string& line : SplitLines(stderrText)) {
    if (line.empty() || line.rfind("dralin:", 0) == 0) continue;
    TraceCall call;
    if (!ParseCall(line, &call)) {
      call = TraceCall();
      call.call = line;
    }
    calls.push_back(call);
  }
  return calls;
}

std::string CallAndResult(const TraceCall& call) {
  return call.hasResult ? call.call + " = " + call.result : call.call;
}
