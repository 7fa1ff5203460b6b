// Static text broken into lines, as a Windows static control breaks it.
#include "static_text.h"

#include <algorithm>

namespace {

// The paragraphs between line feeds ("\r\n", "\n", or a lone "\r").
std::vector<std::string_view> Paragraphs(std::string_view text) {
  std::vector<std::string_view> paragraphs;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\n' && text[i] != '\r') continue;
    paragraphs.push_back(text.substr(start, i - start));
    if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  return paragraphs;
}

// The end of the word after position at (past the spaces before it).
std::size_t WordEnd(std::string_view text, std::size_t at) {
  while (at < text.size() && text[at] == ' ') ++at;
  while (at < text.size() && text[at] != ' ') ++at;
  return at;
}

// At least one character, and as many more as fit.
std::size_t CharactersThatFit(std::string_view text, int width, const MeasureText& measure) {
  std::size_t count = 1;
  while (count < text.size() && measure(text.substr(0, count + 1)) <= width) ++count;
  return count;
}

// A paragraph's lines: whole words while they fit, spaces at a break dropped;
// no more once there are more than enough.
void Wrap(std::string_view paragraph, int width, std::size_t enough, const MeasureText& measure,
          std::vector<std::string>& lines) {
  if (paragraph.empty()) {
    lines.emplace_back();
    return;
  }
  std::size_t start = 0;
  while (start < paragraph.size() && lines.size() <= enough) {
    std::string_view rest = paragraph.substr(start);
    std::size_t fits = 0;
    for (std::size_t end = WordEnd(rest, 0); end > fits; end = WordEnd(rest, end)) {
      if (measure(rest.substr(0, end)) > width) break;
      fits = end;
    }
    // The first word alone is too wide: broken where the width ends.
    if (fits == 0) fits = CharactersThatFit(rest, width, measure);
    lines.emplace_back(rest.substr(0, fits));
    start += fits;
    while (start < paragraph.size() && paragraph[start] == ' ') ++start;
  }
}

// The line shortened to the words (else characters) that fit before the ellipsis.
std::string WithEllipsis(std::string line, int width, const MeasureText& measure) {
  auto fits = [&](const std::string& text) { return measure(text + textEllipsis) <= width; };
  while (!line.empty() && !fits(line)) {
    std::size_t space = line.find_last_of(' ');
    if (space != std::string::npos && space > 0)
      line.erase(space);
    else
      line.pop_back();
    while (!line.empty() && line.back() == ' ') line.pop_back();
  }
  return line + textEllipsis;
}

}  // namespace

std::vector<std::string> BreakText(std::string_view text, int width, int maxLines, bool wrap,
                                   const MeasureText& measure) {
  maxLines = std::max(1, maxLines);
  std::vector<std::string> lines;
  for (std::string_view paragraph : Paragraphs(text)) {
    if (wrap)
      Wrap(paragraph, width, static_cast<std::size_t>(maxLines), measure, lines);
    else
      lines.emplace_back(paragraph);
    if (static_cast<int>(lines.size()) > maxLines) break;
  }
  bool cut = static_cast<int>(lines.size()) > maxLines;
  if (cut) lines.resize(static_cast<std::size_t>(maxLines));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    bool last = i + 1 == lines.size();
    if ((cut && last) || (!wrap && measure(lines[i]) > width)) lines[i] = WithEllipsis(lines[i], width, measure);
  }
  return lines;
}
