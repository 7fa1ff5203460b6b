// A static control's text broken into the lines it shows, as a Windows static
// control (SS_LEFT, SS_CENTER, SS_RIGHT) breaks it: at line feeds, at the
// spaces before a word that would pass the control's width, and a word wider
// than the width at the character. What the control's height has no room for
// is never cut without a sign: its last line ends in an ellipsis after as many
// of its words as fit. No drawing library here: the caller measures.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The advance of a text in pixels.
using MeasureText = std::function<int(std::string_view text)>;

// The ellipsis of the A functions' code page (Windows-1252's 0x85).
const char textEllipsis = '\x85';

// The lines of text in a control width pixels wide with room for maxLines
// (at least one). Without wrap (SS_LEFTNOWORDWRAP), only line feeds break
// lines, and a line too wide ends in the ellipsis.
std::vector<std::string> BreakText(std::string_view text, int width, int maxLines, bool wrap,
                                   const MeasureText& measure);
