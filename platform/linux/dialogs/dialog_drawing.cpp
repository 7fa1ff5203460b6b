// Dialogs drawn on the canvas, as Windows 9x draws them: 3D edges, push
// buttons with the default one's heavy frame and the dotted focus rectangle,
// edit controls with their caret and a password's mask, static text broken
// into lines inside its control, icons
// from the resources, and the refused-key note. The window system shows the
// picture.
#include <algorithm>
#include <cstring>

#include "dialog.h"
#include "../layer.h"
#include "../little_endian.h"
#include "static_text.h"
#include "../win32_names.h"

namespace {

const std::uint32_t black = 0x000000, grey = 0x7F7F7F, darkGrey = 0x404040, white = 0xFFFFFF, face = 0xD4D0C8,
                    tooltip = 0xFFFFE1;
const int notePadding = 4, noteStem = 5;

void Text(Dialog& dialog, int x, int baseline, const char* text, int length, std::uint32_t ink,
          const CanvasRect* clip = nullptr) {
  CanvasText(dialog.canvas, dialog.font, x, baseline, text, length, ink, clip);
}
void Text(Dialog& dialog, int x, int baseline, const std::string& text, std::uint32_t ink) {
  Text(dialog, x, baseline, text.data(), static_cast<int>(text.size()), ink);
}
int Width(Dialog& dialog, const std::string& text) {
  return CanvasTextWidth(dialog.font, text.data(), static_cast<int>(text.size()));
}

// Shadow above and left, light below and right.
void Edge(Canvas* canvas, CanvasRect r, std::uint32_t shadow, std::uint32_t light) {
  int right = r.x + r.width - 1, bottom = r.y + r.height - 1;
  CanvasLine(canvas, r.x, r.y, right, r.y, shadow);
  CanvasLine(canvas, r.x, r.y, r.x, bottom, shadow);
  CanvasLine(canvas, r.x, bottom, right, bottom, light);
  CanvasLine(canvas, right, r.y, right, bottom, light);
}

// The outline of a rectangle's outer pixels, thickness pixels wide inwards.
void Frame(Canvas* canvas, CanvasRect r, int thickness, std::uint32_t colour) {
  CanvasFill(canvas, CanvasRect{r.x, r.y, r.width, thickness}, colour);
  CanvasFill(canvas, CanvasRect{r.x, r.y + r.height - thickness, r.width, thickness}, colour);
  CanvasFill(canvas, CanvasRect{r.x, r.y, thickness, r.height}, colour);
  CanvasFill(canvas, CanvasRect{r.x + r.width - thickness, r.y, thickness, r.height}, colour);
}

// The icon resource named by number, drawn with its mask: 32 x 32 4-bit images only.
void Icon(Canvas* canvas, HINSTANCE instance, WORD groupId, int left, int top) {
  DWORD size = 0;
  // The group's directory: a 6-byte header, then 14-byte entries ending in the image's id.
  const BYTE* group = LayerResource(instance, MAKEINTRESOURCEA(groupId), RT_GROUP_ICON, &size);
  if (group == nullptr || size < 20) return;
  WORD imageId = ReadLe16(group + 18);
  const BYTE* image = LayerResource(instance, MAKEINTRESOURCEA(imageId), RT_ICON, &size);
  if (image == nullptr || size < 40 + 64 + 512 + 128) return;
  if (ReadLe16(image + 14) != 4 || ReadLe32(image + 4) != 32) return;
  const BYTE* palette = image + 40;
  const BYTE* colours = palette + 64;
  const BYTE* mask = colours + 512;
  for (int row = 0; row < 32; ++row) {
    for (int col = 0; col < 32; ++col) {
      int stored = 31 - row;  // bottom row first
      if ((mask[stored * 4 + col / 8] >> (7 - col % 8)) & 1) continue;
      BYTE pair = colours[stored * 16 + col / 2];
      int index = col % 2 == 0 ? pair >> 4 : pair & 0xF;
      const BYTE* entry = palette + 4 * index;
      CanvasFill(canvas, CanvasRect{left + col, top + row, 1, 1},
                 static_cast<std::uint32_t>(entry[2]) << 16 | entry[1] << 8 | entry[0]);
    }
  }
}

void Button(Dialog& dialog, int index, bool pressedByEnter, std::uint32_t ink) {
  const DialogItem& item = Item(dialog, index);
  CanvasRect r = ItemRect(dialog, item);
  // The default button's frame is two pixels wide, over the outline and the
  // pixels just outside it.
  if (pressedByEnter)
    Frame(dialog.canvas, CanvasRect{r.x - 1, r.y - 1, r.width + 1, r.height + 1}, 2, ink);
  else
    Frame(dialog.canvas, r, 1, ink);
  if (index == dialog.focus)
    CanvasDottedFrame(dialog.canvas, CanvasRect{r.x + 3, r.y + 3, r.width - 6, r.height - 6}, ink);
  int font = CanvasAscent(dialog.font) - CanvasDescent(dialog.font);
  Text(dialog, r.x + (r.width - Width(dialog, item.text)) / 2, r.y + (r.height + font) / 2, item.text, ink);
}

void EditControl(Dialog& dialog, int index, std::uint32_t ink) {
  const DialogItem& item = Item(dialog, index);
  const Control& control = ControlAt(dialog, index);
  CanvasRect r = ItemRect(dialog, item);
  CanvasRect inside = EditInside(dialog, item);
  CanvasFill(dialog.canvas, inside, control.enabled ? white : face);
  if ((item.style & WS_BORDER) != 0 || (item.exStyle & WS_EX_CLIENTEDGE) != 0) {
    Edge(dialog.canvas, r, grey, white);
    Edge(dialog.canvas, CanvasRect{r.x + 1, r.y + 1, r.width - 2, r.height - 2}, darkGrey, face);
  }
  char mask[editCapacity];
  const char* shown = ShownText(item, control, mask);
  int ascent = CanvasAscent(dialog.font), descent = CanvasDescent(dialog.font);
  int textX = inside.x + editMargin - control.scroll;
  int baseline = inside.y + (inside.height + ascent - descent) / 2;
  Text(dialog, textX, baseline, shown, control.length, ink, &inside);
  if (index == dialog.focus && control.enabled) {
    int caretX = textX + CanvasTextWidth(dialog.font, shown, control.caret);
    if (caretX >= inside.x && caretX < inside.x + inside.width)
      CanvasLine(dialog.canvas, caretX, baseline - ascent, caretX, baseline + descent, black);
  }
}

// Static text in the lines its control breaks it into, each aligned as its
// style asks and none outside the control.
void StaticText(Dialog& dialog, const DialogItem& item, std::uint32_t ink) {
  CanvasRect r = ItemRect(dialog, item);
  DWORD kind = item.style & SS_TYPEMASK;
  int lineHeight = CanvasAscent(dialog.font) + CanvasDescent(dialog.font);
  bool wrap = kind == SS_LEFT || kind == SS_CENTER || kind == SS_RIGHT;
  // SS_SIMPLE shows one line whatever the text holds.
  int maxLines = kind == SS_SIMPLE ? 1 : r.height / std::max(1, lineHeight);
  // The last column is left for a glyph's ink that passes its advance.
  std::vector<std::string> lines = BreakText(item.text, r.width - 1, maxLines, wrap, [&](std::string_view text) {
    return CanvasTextWidth(dialog.font, text.data(), static_cast<int>(text.size()));
  });
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    int x = r.x;
    if (kind == SS_CENTER) x += (r.width - Width(dialog, line)) / 2;
    if (kind == SS_RIGHT) x += r.width - Width(dialog, line);
    int baseline = r.y + CanvasAscent(dialog.font) + static_cast<int>(i) * lineHeight;
    Text(dialog, x, baseline, line.data(), static_cast<int>(line.size()), ink, &r);
  }
}

// The refused-key note: a box of the tooltip colour below its control (above
// it where the dialog ends first), with a stem pointing at the control.
void Note(Dialog& dialog) {
  CanvasRect r = ItemRect(dialog, Item(dialog, dialog.noteFor));
  int dialogWidth = Px(dialog, dialog.layout.cx), dialogHeight = Py(dialog, dialog.layout.cy);
  int ascent = CanvasAscent(dialog.font);
  int width = std::min(Width(dialog, refusedNote) + 2 * notePadding, dialogWidth - 2);
  int height = ascent + CanvasDescent(dialog.font) + 2 * notePadding;
  int x = std::max(1, std::min(r.x + 4, dialogWidth - 1 - width));
  bool below = r.y + r.height + noteStem + height < dialogHeight;
  int y = below ? r.y + r.height + noteStem : std::max(1, r.y - noteStem - height);
  int stemX = std::min(std::max(r.x + 4, x + 2), x + width - 3 - 2 * noteStem);  // under the control
  int edgeY = below ? y : y + height - 1, tipY = below ? y - noteStem : y + height - 1 + noteStem;
  int stem[6] = {stemX, edgeY, stemX + noteStem, tipY, stemX + 2 * noteStem, edgeY};
  CanvasFill(dialog.canvas, CanvasRect{x, y, width, height}, tooltip);
  CanvasFillTriangle(dialog.canvas, stem, tooltip);
  Frame(dialog.canvas, CanvasRect{x, y, width, height}, 1, black);
  CanvasLine(dialog.canvas, stem[0], stem[1], stem[2], stem[3], black);
  CanvasLine(dialog.canvas, stem[2], stem[3], stem[4], stem[5], black);
  // The box opens where the stem meets it.
  CanvasLine(dialog.canvas, stemX + 1, edgeY, stemX + 2 * noteStem - 1, edgeY, tooltip);
  CanvasRect clip = {x + 1, y + 1, width - 2, height - 2};
  Text(dialog, x + notePadding, y + notePadding + ascent, refusedNote, static_cast<int>(std::strlen(refusedNote)),
       black, &clip);
}

}  // namespace

void Draw(Dialog& dialog) {
  if (!dialog.shown || dialog.ended || dialog.destroyed || dialog.canvas == nullptr) return;
  int width = std::max(1, Px(dialog, dialog.layout.cx)), height = std::max(1, Py(dialog, dialog.layout.cy));
  CanvasFill(dialog.canvas, CanvasRect{0, 0, width, height}, face);
  int pressedByEnter = DefaultButton(dialog);
  for (int i = 0; i < Count(dialog); ++i) {
    const DialogItem& item = Item(dialog, i);
    std::uint32_t ink = ControlAt(dialog, i).enabled ? black : grey;
    CanvasRect r = ItemRect(dialog, item);
    if (IsButton(item)) {
      Button(dialog, i, i == pressedByEnter, ink);
    } else if (IsEdit(item)) {
      EditControl(dialog, i, ink);
    } else if ((item.style & SS_TYPEMASK) == SS_ICON) {
      if ((item.style & SS_SUNKEN) != 0) Edge(dialog.canvas, r, grey, white);
      if (item.textIsOrdinal) Icon(dialog.canvas, dialog.instance, item.textOrdinal, r.x + 1, r.y + 1);
    } else {
      StaticText(dialog, item, ink);
    }
  }
  if (dialog.noteFor >= 0) Note(dialog);
  int stride = 0;
  const std::uint32_t* pixels = CanvasPixels(dialog.canvas, stride);
  LayerWindowSystem().ShowDialogImage(dialog.window, pixels, width, height, stride);
}
