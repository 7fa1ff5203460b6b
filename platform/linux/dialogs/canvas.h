// The dialogs' canvas: an image the dialog is drawn into, which the window
// system shows, and its font (Pango over fontconfig). Colours are 0xRRGGBB;
// texts are the A functions' Windows-1252 bytes. The types are opaque, so
// the dialog logic measures text without the drawing libraries' headers.
#pragma once

#include <cstdint>
#include <string>

struct CanvasFont;
struct Canvas;

struct CanvasRect {
  int x, y, width, height;
};

// The sans-serif font of that size in points at that resolution; null, with
// the reason, when fontconfig has none or cannot open it.
CanvasFont* CanvasOpenFont(int pointSize, double dotsPerInch, std::string& reason);
void CanvasCloseFont(CanvasFont* font);
// Pixels above and below the baseline, and the advance of a text.
int CanvasAscent(const CanvasFont* font);
int CanvasDescent(const CanvasFont* font);
int CanvasTextWidth(CanvasFont* font, const char* text, int length);

// An image of that size, or null without the memory for it.
Canvas* CanvasCreate(int width, int height);
void CanvasDestroy(Canvas* canvas);
// Whole pixels, no blending: what the rectangle covers, a one-pixel line from
// a point towards another, which it stops short of (as X draws a line with
// butt ends), a triangle by its corners.
void CanvasFill(Canvas* canvas, CanvasRect rect, std::uint32_t colour);
void CanvasLine(Canvas* canvas, int x0, int y0, int x1, int y1, std::uint32_t colour);
void CanvasFillTriangle(Canvas* canvas, const int corners[6], std::uint32_t colour);
// The outline of the rectangle's outer pixels, dotted four on, four off.
void CanvasDottedFrame(Canvas* canvas, CanvasRect rect, std::uint32_t colour);
// Text whose baseline starts at (x, baseline), antialiased, inside clip when given.
void CanvasText(Canvas* canvas, CanvasFont* font, int x, int baseline, const char* text, int length,
                std::uint32_t colour, const CanvasRect* clip = nullptr);
// The pixels: rows of 32-bit words, 0x00RRGGBB each, stride bytes apart.
const std::uint32_t* CanvasPixels(Canvas* canvas, int& stride);
