// The dialogs' canvas over Cairo (an image surface) and Pango (pangocairo,
// fonts from fontconfig).
#include "canvas.h"

#include <cairo.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "../code_page.h"

// Draws a dialog's shapes and text into an image in memory and measures text, using Cairo and
// Pango. CanvasOpenFont comes first for text, as it tests that fontconfig can deliver a font
// before Pango is asked for one. Measuring and drawing both pass their text through the font's
// single layout and empty it afterwards, so a CanvasFont serves one call at a time. Straight lines
// and the dotted frame come down to CanvasFill. CanvasPixels then hands out the image's own
// memory.
struct CanvasFont {
  PangoFontMap* map = nullptr;
  PangoContext* context = nullptr;
  PangoLayout* layout = nullptr;
  // Whole pixels, worked out once when the font is opened.
  int ascent = 0, descent = 0;
};

struct Canvas {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
};

namespace {

void SetColour(cairo_t* cr, std::uint32_t colour) {
  // The top byte is ignored: 0xFF8000 gives 1.0, 128 / 255 (about 0.502) and 0.
  cairo_set_source_rgb(cr, ((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, (colour & 0xFF) / 255.0);
}

// The layout holds that text, as UTF-8 made from the code page.
void SetText(CanvasFont* font, const char* text, int length) {
  // The callers turn away a length of zero or less, as a negative one would become a huge size
  // here.
  std::string utf8 = Windows1252ToUtf8(std::string_view(text, static_cast<std::size_t>(length)));
  pango_layout_set_text(font->layout, utf8.data(), static_cast<int>(utf8.size()));
  // Pango has its own copy by now. A plain memset just before the string dies could be optimised
  // away.
  explicit_bzero(utf8.data(), utf8.size());
}

// Pango cannot work without a font: it ends the process when none loads. So
// the font is found first, and its file opened once, to say why it cannot be
// had. Fontconfig reports nothing of its failures, but errno still holds what
// its last open met (too many open files, say).
bool FontCanBeOpened(int pointSize, std::string& reason) {
  // Cleared so that an error left by earlier work isn't given as the reason.
  errno = 0;
  bool found = false;
  if (FcInit()) {
    std::string name = "sans-serif:size=" + std::to_string(pointSize);
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
    FcResult result = FcResultNoMatch;
    FcPattern* match = nullptr;
    // Fontconfig needs both substitutions made on the pattern, in this order, before it can match
    // properly.
    if (pattern != nullptr && FcConfigSubstitute(nullptr, pattern, FcMatchPattern)) {
      FcDefaultSubstitute(pattern);
      match = FcFontMatch(nullptr, pattern, &result);
    }
    FcChar8* file = nullptr;
    // The path belongs to the match, so it must be used before the match is destroyed.
    if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      int fd = open(reinterpret_cast<const char*>(file), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) {
        close(fd);
        found = true;
      }
    }
    if (match != nullptr) FcPatternDestroy(match);
    if (pattern != nullptr) FcPatternDestroy(pattern);
  }
  // Taken before the reason is built, since allocating a string may change errno.
  int error = errno;
  if (!found)
    reason = error != 0 ? std::string("fontconfig cannot open a font: ") + std::strerror(error)
                        : "fontconfig has no sans-serif font";
  return found;
}

}  // namespace

CanvasFont* CanvasOpenFont(int pointSize, double dotsPerInch, std::string& reason) {
  if (!FontCanBeOpened(pointSize, reason)) return nullptr;
  CanvasFont* font = new CanvasFont;
  font->map = pango_cairo_font_map_new();
  font->context = pango_font_map_create_context(font->map);
  // The resolution turns points into pixels: 9 points at 96 dots per inch make 12.
  pango_cairo_context_set_resolution(font->context, dotsPerInch);
  PangoFontDescription* description = pango_font_description_new();
  pango_font_description_set_family(description, "sans-serif");
  pango_font_description_set_size(description, pointSize * PANGO_SCALE);
  pango_context_set_font_description(font->context, description);
  PangoFontMetrics* metrics = pango_context_get_metrics(font->context, description, nullptr);
  // Pango counts in 1/PANGO_SCALE of a pixel. Rounding up keeps room for a partly used row: 12.3
  // becomes 13.
  font->ascent = PANGO_PIXELS_CEIL(pango_font_metrics_get_ascent(metrics));
  font->descent = PANGO_PIXELS_CEIL(pango_font_metrics_get_descent(metrics));
  pango_font_metrics_unref(metrics);
  pango_font_description_free(description);
  // The layout gets no font description of its own, so it uses the one set on the context above.
  font->layout = pango_layout_new(font->context);
  return font;
}

void CanvasCloseFont(CanvasFont* font) {
  if (font == nullptr) return;
  pango_layout_set_text(font->layout, "", 0);
  g_object_unref(font->layout);
  g_object_unref(font->context);
  g_object_unref(font->map);
  delete font;
}

int CanvasAscent(const CanvasFont* font) { return font->ascent; }
int CanvasDescent(const CanvasFont* font) { return font->descent; }

int CanvasTextWidth(CanvasFont* font, const char* text, int length) {
  if (length <= 0) return 0;
  SetText(font, text, length);
  PangoRectangle logical;
  // The logical width is the advance, so trailing spaces count, which the ink extents would leave
  // out.
  pango_layout_get_extents(font->layout, nullptr, &logical);
  pango_layout_set_text(font->layout, "", 0);
  return PANGO_PIXELS(logical.width);
}

Canvas* CanvasCreate(int width, int height) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  // Cairo reports failure through the status, not a null pointer, and the failed surface is still
  // ours to destroy.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  Canvas* canvas = new Canvas;
  canvas->surface = surface;
  canvas->cr = cairo_create(surface);
  // Controls are drawn in whole pixels, as the system draws them.
  cairo_set_antialias(canvas->cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_line_width(canvas->cr, 1.0);
  return canvas;
}

void CanvasDestroy(Canvas* canvas) {
  if (canvas == nullptr) return;
  // It may have shown a password's mask or text.
  cairo_surface_flush(canvas->surface);
  // Stride times height takes in any padding at the row ends. This must come before the surface is
  // destroyed, which frees the pixels.
  explicit_bzero(cairo_image_surface_get_data(canvas->surface),
                 static_cast<std::size_t>(cairo_image_surface_get_stride(canvas->surface)) *
                     static_cast<std::size_t>(cairo_image_surface_get_height(canvas->surface)));
  cairo_destroy(canvas->cr);
  cairo_surface_destroy(canvas->surface);
  delete canvas;
}

void CanvasFill(Canvas* canvas, CanvasRect rect, std::uint32_t colour) {
  if (rect.width <= 0 || rect.height <= 0) return;
  SetColour(canvas->cr, colour);
  cairo_rectangle(canvas->cr, rect.x, rect.y, rect.width, rect.height);
  cairo_fill(canvas->cr);
}

void CanvasLine(Canvas* canvas, int x0, int y0, int x1, int y1, std::uint32_t colour) {
  if (y0 == y1) {
    // The start is painted and the end is not, whichever way the line runs: 2 to 5 fills 2, 3, 4,
    // while 5 to 2 begins at 3 and fills 3, 4, 5. Equal points give a width of 0 and paint
    // nothing.
    CanvasFill(canvas, CanvasRect{x1 > x0 ? x0 : x1 + 1, y0, std::abs(x1 - x0), 1}, colour);
  } else if (x0 == x1) {
    CanvasFill(canvas, CanvasRect{x0, y1 > y0 ? y0 : y1 + 1, 1, std::abs(y1 - y0)}, colour);
  } else {
    // Through the pixels' centres, with butt ends.
    SetColour(canvas->cr, colour);
    cairo_move_to(canvas->cr, x0 + 0.5, y0 + 0.5);
    cairo_line_to(canvas->cr, x1 + 0.5, y1 + 0.5);
    cairo_stroke(canvas->cr);
  }
}

void CanvasFillTriangle(Canvas* canvas, const int corners[6], std::uint32_t colour) {
  SetColour(canvas->cr, colour);
  // The corners are x, y pairs on the grid between pixels, without the half-pixel shift of a
  // sloped line.
  cairo_move_to(canvas->cr, corners[0], corners[1]);
  cairo_line_to(canvas->cr, corners[2], corners[3]);
  cairo_line_to(canvas->cr, corners[4], corners[5]);
  cairo_close_path(canvas->cr);
  cairo_fill(canvas->cr);
}

void CanvasDottedFrame(Canvas* canvas, CanvasRect rect, std::uint32_t colour) {
  if (rect.width <= 0 || rect.height <= 0) return;
  // Round the outline clockwise from the top left corner, a pixel on where the
  // path's length at its centre falls in a dot, as X dashes an outline.
  int right = rect.x + rect.width - 1, bottom = rect.y + rect.height - 1;
  // These are distances between the outer pixels' centres, one less than the rectangle's own size.
  int width = right - rect.x, height = bottom - rect.y;
  auto dot = [&](int x, int y, int halfSteps) {
    // Sixteen half steps are eight pixels. The first four pixels have 1, 3, 5, 7 and are painted,
    // the next four have 9 to 15 and are left, and 17 starts the next dot.
    if (halfSteps % 16 < 8) CanvasFill(canvas, CanvasRect{x, y, 1, 1}, colour);
  };
  for (int x = rect.x; x < right; ++x) dot(x, rect.y, 2 * (x - rect.x) + 1);
  // The count runs on round the corner: with width 9 the first pixel here has 19, which leaves 3
  // and is painted.
  for (int y = rect.y; y < bottom; ++y) dot(right, y, 2 * (width + y - rect.y) + 1);
  // In a rectangle of one pixel no loop runs, and this call paints it.
  dot(right, bottom, 2 * (width + height));
  for (int x = right - 1; x >= rect.x; --x) dot(x, bottom, 2 * (width + height + right - 1 - x) + 1);
  // This ends on the top left pixel again, which the first loop has already painted if the
  // rectangle is wider than one pixel.
  for (int y = bottom - 1; y >= rect.y; --y) dot(rect.x, y, 2 * (2 * width + height + bottom - 1 - y) + 1);
}

void CanvasText(Canvas* canvas, CanvasFont* font, int x, int baseline, const char* text, int length,
                std::uint32_t colour, const CanvasRect* clip) {
  if (length <= 0) return;
  cairo_t* cr = canvas->cr;
  // A Cairo clip can only be narrowed, so the save and restore keep this one from limiting later
  // drawing.
  cairo_save(cr);
  if (clip != nullptr) {
    cairo_rectangle(cr, clip->x, clip->y, clip->width, clip->height);
    cairo_clip(cr);
  }
  SetColour(cr, colour);
  SetText(font, text, length);
  // Pango draws from the layout's top, so its baseline is taken off, cut to whole pixels: for a
  // baseline of 30 and a layout baseline of 12.7, the top is at 18.
  cairo_move_to(cr, x, baseline - pango_layout_get_baseline(font->layout) / PANGO_SCALE);
  // The canvas's antialias setting governs shapes, not glyphs, which follow the font options.
  pango_cairo_show_layout(cr, font->layout);
  pango_layout_set_text(font->layout, "", 0);
  cairo_restore(cr);
}

const std::uint32_t* CanvasPixels(Canvas* canvas, int& stride) {
  // Cairo must finish pending drawing before its memory is read directly.
  cairo_surface_flush(canvas->surface);
  stride = cairo_image_surface_get_stride(canvas->surface);
  // The pointer is borrowed and ends with the canvas. The stride counts bytes, so it can't be
  // added to this word pointer as it stands.
  return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(canvas->surface));
}
