/*
 * Looks at and changes the state of an X screen for tests: input grabs, the mode at the origin, an
 * added output, window order and ownership, and the pixels of the root window. Failures come back
 * as return values such as false, "none" or a shot without pixels, which relies on TolerateXErrors
 * having been called where a request may raise an X error. A picture goes from ShootRoot, which
 * copies it out of the server, to CountPixel or WritePng. WritePng builds the PNG by hand from the
 * small byte helpers above it.
 */
#include "screen_checks.h"

#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <thread>

// The condition is tested before the clock, so it runs at least once even with ms 0, and once more
// after the last sleep. A slow condition can make the wait longer than ms.
bool WaitUntil(int ms, const std::function<bool()>& condition) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

namespace {

// Xlib ignores the value returned here. Its default handler would end the process on an error, for
// example when a window vanishes between two requests.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

}  // namespace

// The handler holds for the whole process, on every display connection.
void TolerateXErrors() { XSetErrorHandler(IgnoreError); }

namespace {

// Tries both grabs; each one taken is let go at once.
void TryGrabs(Display* d, int& keyboard, int& pointer) {
  Window root = DefaultRootWindow(d);
  keyboard = XGrabKeyboard(d, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
  pointer = XGrabPointer(d, root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  if (keyboard == GrabSuccess) XUngrabKeyboard(d, CurrentTime);
  if (pointer == GrabSuccess) XUngrabPointer(d, CurrentTime);
  // The releases may still sit in Xlib's buffer; the sync makes the server carry them out before
  // the caller goes on, so this probe does not block the program under test.
  XSync(d, False);
}

}  // namespace

bool GrabsFree(Display* d) {
  int keyboard = 0, pointer = 0;
  TryGrabs(d, keyboard, pointer);
  return keyboard == GrabSuccess && pointer == GrabSuccess;
}

// This is not the opposite of GrabsFree: with only one of the two devices grabbed, both functions
// return false.
bool GrabsHeldElsewhere(Display* d) {
  int keyboard = 0, pointer = 0;
  TryGrabs(d, keyboard, pointer);
  return keyboard == AlreadyGrabbed && pointer == AlreadyGrabbed;
}

std::string OriginMode(Display* d) {
  // The "Current" call returns what the server already knows without probing the outputs again, so
  // it is cheap enough to repeat in a wait loop.
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(d, DefaultRootWindow(d));
  if (resources == nullptr) return "none";
  std::string mode = "none";
  for (int c = 0; c < resources->ncrtc && mode == "none"; ++c) {
    XRRCrtcInfo* crtc = XRRGetCrtcInfo(d, resources, resources->crtcs[c]);
    if (crtc == nullptr) continue;
    // A CRTC counts only when it has a mode and drives an output. The result is its size, such as
    // "1024x768", so two modes that differ only in refresh rate look the same.
    if (crtc->mode != 0 && crtc->x == 0 && crtc->y == 0 && crtc->noutput > 0)
      mode = std::to_string(crtc->width) + "x" + std::to_string(crtc->height);
    XRRFreeCrtcInfo(crtc);
  }
  XRRFreeScreenResources(resources);
  return mode;
}

// Gives the named output the mode of the CRTC at the origin and places it directly to the right.
// On failure why holds the reason.
bool AddOutputToTheRight(Display* d, const std::string& name, std::string& why) {
  Window root = DefaultRootWindow(d);
  XRRScreenResources* resources = XRRGetScreenResources(d, root);
  if (resources == nullptr) {
    why = "no XRandR";
    return false;
  }
  RROutput output = 0;
  RRCrtc freeCrtc = 0;
  RRMode mode = 0;
  unsigned width = 0, height = 0;
  for (int c = 0; c < resources->ncrtc; ++c) {
    XRRCrtcInfo* crtc = XRRGetCrtcInfo(d, resources, resources->crtcs[c]);
    if (crtc != nullptr && crtc->mode != 0 && crtc->x == 0 && crtc->y == 0) {
      mode = crtc->mode;
      width = crtc->width;
      height = crtc->height;
    }
    if (crtc != nullptr) XRRFreeCrtcInfo(crtc);
  }
  for (int o = 0; o < resources->noutput && output == 0; ++o) {
    XRROutputInfo* info = XRRGetOutputInfo(d, resources, resources->outputs[o]);
    if (info == nullptr) continue;
    if (name == info->name) {
      output = resources->outputs[o];
      // Only the CRTCs this output can use are tried, and one that is already driving something is
      // passed over.
      for (int c = 0; c < info->ncrtc && freeCrtc == 0; ++c) {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(d, resources, info->crtcs[c]);
        if (crtc != nullptr && crtc->mode == 0 && crtc->noutput == 0) freeCrtc = info->crtcs[c];
        if (crtc != nullptr) XRRFreeCrtcInfo(crtc);
      }
    }
    XRRFreeOutputInfo(info);
  }
  bool ok = false;
  if (mode == 0) {
    why = "no output at the origin";
  } else if (output == 0 || freeCrtc == 0) {
    why = "no output " + name + " with a free CRTC";
  } else {
    // The dummy driver connects an output once it is given a mode.
    XRRAddOutputMode(d, output, mode);
    int wide = static_cast<int>(2 * width);
    // The screen must grow first, because the server refuses a CRTC that reaches outside it. With
    // a mode of 1024x768 the screen becomes 2048x768 and the new CRTC starts at x 1024.
    XRRSetScreenSize(d, root, wide, static_cast<int>(height), DisplayWidthMM(d, DefaultScreen(d)) * 2,
                     DisplayHeightMM(d, DefaultScreen(d)));
    ok = XRRSetCrtcConfig(d, resources, freeCrtc, CurrentTime, static_cast<int>(width), 0, mode, RR_Rotate_0, &output,
                          1) == RRSetConfigSuccess;
    XSync(d, False);
    if (!ok) why = "the server refused the CRTC set-up";
  }
  XRRFreeScreenResources(resources);
  return ok;
}

std::vector<Window> StackingOrder(Display* d) {
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  std::vector<Window> order;
  // XQueryTree lists the root's direct children from bottom to top, so the last entry is the
  // topmost window.
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) order.assign(children, children + count);
  if (children != nullptr) XFree(children);
  return order;
}

bool SameClient(Display* d, Window a, Window b) {
  // Every client's ids share the server's one mask, given at connection
  // set-up; the bits above it name the client. Xlib keeps it private, XCB
  // tells it.
  static std::string server;
  static uint32_t mask = 0;
  // The mask is asked for once per display name, over a short connection of its own. With a mask
  // of 0x1fffff, windows 0x400001 and 0x400007 both reduce to 0x400000 and match, while 0x600001
  // does not.
  if (server != DisplayString(d)) {
    server = DisplayString(d);
    xcb_connection_t* connection = xcb_connect(server.c_str(), nullptr);
    // A failed xcb_connect still returns an object that must be disconnected. The mask 0 it leaves
    // makes every comparison false.
    mask = xcb_connection_has_error(connection) ? 0 : xcb_get_setup(connection)->resource_id_mask;
    xcb_disconnect(connection);
  }
  return mask != 0 && (a & ~static_cast<XID>(mask)) == (b & ~static_cast<XID>(mask));
}

RootShot ShootRoot(Display* d) {
  RootShot shot;
  Window root = DefaultRootWindow(d);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(d, root, &attributes)) return shot;
  // An image of the root includes the windows shown on top of it.
  XImage* image = XGetImage(d, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (image == nullptr) return shot;
  shot.width = attributes.width;
  shot.height = attributes.height;
  shot.pixels.reserve(static_cast<std::size_t>(shot.width) * shot.height);
  // Pixels are stored row by row, so (x, y) is at y * width + x, the index WritePng uses.
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) shot.pixels.push_back(XGetPixel(image, x, y));
  XDestroyImage(image);
  return shot;
}

long CountPixel(const RootShot& shot, unsigned long pixel) {
  long count = 0;
  for (unsigned long p : shot.pixels) count += p == pixel ? 1 : 0;
  return count;
}

// The returned pixel value is in the form CountPixel compares with. The channels have 16 bits, so
// full intensity is 65535.
unsigned long PaintRoot(Display* d, unsigned short red, unsigned short green, unsigned short blue) {
  XColor colour = {};
  colour.red = red;
  colour.green = green;
  colour.blue = blue;
  XAllocColor(d, DefaultColormap(d, DefaultScreen(d)), &colour);
  Window root = DefaultRootWindow(d);
  XSetWindowBackground(d, root, colour.pixel);
  // Setting the background changes nothing on the screen until the window is cleared.
  XClearWindow(d, root);
  XSync(d, False);
  return colour.pixel;
}

namespace {

uint32_t Crc(const std::string& bytes) {
  uint32_t crc = 0xffffffffu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    // The subtraction gives all ones when the low bit is set and zero otherwise, so the polynomial
    // is applied only for a set bit.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void PutBigEndian(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}

void PutChunk(std::string& png, const char* type, const std::string& data) {
  // The length counts the data alone, whereas the checksum also covers the type.
  PutBigEndian(png, static_cast<uint32_t>(data.size()));
  std::string typed = std::string(type) + data;
  png += typed;
  PutBigEndian(png, Crc(typed));
}

// The channel of a TrueColor pixel under that mask, scaled to 8 bits.
unsigned char Channel(unsigned long pixel, unsigned long mask) {
  // A zero mask has no set bit to end the search below.
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1u) == 0) ++shift;
  // For the mask 0xf800 shift is 11 and top is 31, so a field of 31 gives 255 and one of 16 gives
  // 131.
  unsigned long top = mask >> shift;
  return static_cast<unsigned char>(((pixel & mask) >> shift) * 255u / top);
}

}  // namespace

bool WritePng(Display* d, const RootShot& shot, const std::string& path) {
  // The colour masks come from this display's default visual, so the shot must have been taken on
  // the same display.
  Visual* visual = DefaultVisual(d, DefaultScreen(d));
  // Rows of filter byte 0 and RGB, in a zlib stream of stored (uncompressed)
  // deflate blocks: no image library needed for a picture kept for people.
  std::string raw;
  raw.reserve(static_cast<std::size_t>(shot.width * 3 + 1) * shot.height);
  for (int y = 0; y < shot.height; ++y) {
    raw.push_back(0);
    for (int x = 0; x < shot.width; ++x) {
      unsigned long p = shot.pixels[static_cast<std::size_t>(y) * shot.width + x];
      raw.push_back(static_cast<char>(Channel(p, visual->red_mask)));
      raw.push_back(static_cast<char>(Channel(p, visual->green_mask)));
      raw.push_back(static_cast<char>(Channel(p, visual->blue_mask)));
    }
  }
  std::string zlib = "\x78\x01";
  // A stored block has a 16-bit length, hence the step of 65535. A 1024x768 shot is 2360064 raw
  // bytes: 36 full blocks and one of 804. The test for at == 0 gives an empty picture its one
  // final block.
  for (std::size_t at = 0; at < raw.size() || at == 0; at += 65535) {
    std::size_t length = std::min<std::size_t>(65535, raw.size() - at);
    bool last = at + length >= raw.size();
    zlib.push_back(last ? 1 : 0);
    // The length goes low byte first, followed by its complement: 804 is written as 24 03 db fc.
    zlib.push_back(static_cast<char>(length & 0xff));
    zlib.push_back(static_cast<char>(length >> 8));
    zlib.push_back(static_cast<char>(~length & 0xff));
    zlib.push_back(static_cast<char>((~length >> 8) & 0xff));
    zlib.append(raw, at, length);
    if (last) break;
  }
  // The Adler-32 checksum covers the raw bytes, not the blocks. Reducing at every step keeps both
  // sums far from overflow.
  uint32_t a = 1, b = 0;
  for (unsigned char byte : raw) {
    a = (a + byte) % 65521u;
    b = (b + a) % 65521u;
  }
  PutBigEndian(zlib, b << 16 | a);

  std::string header;
  PutBigEndian(header, static_cast<uint32_t>(shot.width));
  PutBigEndian(header, static_cast<uint32_t>(shot.height));
  // The explicit 5 is needed because the string would otherwise end at the first zero byte.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter choice, no interlace
  std::string png = "\x89PNG\r\n\x1a\n";
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", zlib);
  PutChunk(png, "IEND", "");
  std::ofstream out(path, std::ios::binary);
  out << png;
  return static_cast<bool>(out);
}
