/*
 * Defines OpenGL and GLU functions under their own names, so that calls from the code linked with
 * it arrive here instead of in the libraries. Each call is added to glCalls while glRecording is
 * on and then goes to the real function, which is looked up on first use. Turning glForwarding off
 * keeps most calls from the real library, but the ones whose results callers need, and
 * gluPerspective, are passed on regardless. Describe turns a recorded call into text for
 * comparison or messages.
 */
#include "gl_recorder.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <dlfcn.h>

#include <cstdio>

// Grows in call order and is not emptied here; whoever records clears it between runs.
std::vector<GlCall> glCalls;
bool glRecording = false;
bool glForwarding = true;
// Set by gluBuild2DMipmaps even when recording is off. Only the address is kept, not the pixels,
// so it says nothing about how long they live.
const void* lastMipmapPixels = nullptr;

namespace {

// F is the function pointer type to return. The result is null when neither the search order nor
// the two libraries have the name.
template <typename F>
F Real(const char* name) {
  // The next definition after ours in the search order: the real library's.
  void* real = dlsym(RTLD_NEXT, name);
  // A library whose every used entry point is defined here is not linked at
  // all; then it is opened by name.
  for (const char* library : {"libGL.so.1", "libGLU.so.1"}) {
    // Tested at the top, so the libraries are opened only if the first lookup failed, and the
    // second only if the first lacked the name.
    if (real != nullptr) break;
    // The handle stays open on purpose: closing it could unload the code that the returned pointer
    // leads to.
    void* handle = dlopen(library, RTLD_NOW | RTLD_GLOBAL);
    if (handle != nullptr) real = dlsym(handle, name);
  }
  return reinterpret_cast<F>(real);
}

// Every argument becomes a double, which holds 32-bit integers, enums and floats exactly. A float
// 0.1f is thus recorded as 0.100000001..., not as the double 0.1, which matters when comparing
// values.
template <typename... T>
void Record(const char* name, T... arguments) {
  if (glRecording) glCalls.push_back(GlCall{name, {static_cast<double>(arguments)...}, sizeof...(arguments)});
}

}  // namespace

// Enums show as decimal numbers: binding texture 1 to GL_TEXTURE_2D reads "glBindTexture(3553,
// 1)". %g keeps six significant digits, so 0.1f reads 0.1, but 1234567 reads 1.23457e+06 and close
// values can look alike.
std::string Describe(const GlCall& call) {
  std::string text = std::string(call.name) + "(";
  for (int i = 0; i < call.count; ++i) {
    char number[32];
    std::snprintf(number, sizeof number, "%g", call.arguments[i]);
    if (i > 0) text += ", ";
    text += number;
  }
  return text + ")";
}

// Each interposed entry point records its call and hands it on.
#define GL_ENTRY(name, parameters, ...)                 \
  extern "C" void name parameters {                     \
    Record(#name __VA_OPT__(, ) __VA_ARGS__);           \
    static auto real = Real<void(*) parameters>(#name); \
    if (glForwarding) real(__VA_ARGS__);                \
  }

// Every entry point the saver's drawing code may call, so that a call it should
// not make is seen as well as the ones it should.
GL_ENTRY(glBegin, (GLenum mode), mode)
GL_ENTRY(glEnd, ())
GL_ENTRY(glColor3f, (GLfloat r, GLfloat g, GLfloat b), r, g, b)
GL_ENTRY(glColor4f, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), r, g, b, a)
GL_ENTRY(glColor3d, (GLdouble r, GLdouble g, GLdouble b), r, g, b)
GL_ENTRY(glColor4d, (GLdouble r, GLdouble g, GLdouble b, GLdouble a), r, g, b, a)
GL_ENTRY(glColor3ub, (GLubyte r, GLubyte g, GLubyte b), r, g, b)
GL_ENTRY(glColor4ub, (GLubyte r, GLubyte g, GLubyte b, GLubyte a), r, g, b, a)
GL_ENTRY(glTexCoord2f, (GLfloat s, GLfloat t), s, t)
GL_ENTRY(glTexCoord2d, (GLdouble s, GLdouble t), s, t)
GL_ENTRY(glTexCoord2i, (GLint s, GLint t), s, t)
GL_ENTRY(glVertex2f, (GLfloat x, GLfloat y), x, y)
GL_ENTRY(glVertex3f, (GLfloat x, GLfloat y, GLfloat z), x, y, z)
GL_ENTRY(glVertex2d, (GLdouble x, GLdouble y), x, y)
GL_ENTRY(glVertex3d, (GLdouble x, GLdouble y, GLdouble z), x, y, z)
GL_ENTRY(glVertex2i, (GLint x, GLint y), x, y)
GL_ENTRY(glLoadIdentity, ())
GL_ENTRY(glMatrixMode, (GLenum mode), mode)
GL_ENTRY(glPushMatrix, ())
GL_ENTRY(glPopMatrix, ())
GL_ENTRY(glTranslatef, (GLfloat x, GLfloat y, GLfloat z), x, y, z)
GL_ENTRY(glTranslated, (GLdouble x, GLdouble y, GLdouble z), x, y, z)
GL_ENTRY(glScalef, (GLfloat x, GLfloat y, GLfloat z), x, y, z)
GL_ENTRY(glRotatef, (GLfloat angle, GLfloat x, GLfloat y, GLfloat z), angle, x, y, z)
GL_ENTRY(glOrtho, (GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f), l, r, b, t, n, f)
GL_ENTRY(glEnable, (GLenum capability), capability)
GL_ENTRY(glDisable, (GLenum capability), capability)
GL_ENTRY(glBindTexture, (GLenum target, GLuint texture), target, texture)
GL_ENTRY(glBlendFunc, (GLenum source, GLenum destination), source, destination)
GL_ENTRY(glDepthFunc, (GLenum function), function)
GL_ENTRY(glDepthMask, (GLboolean flag), flag)
GL_ENTRY(glShadeModel, (GLenum mode), mode)
GL_ENTRY(glClear, (GLbitfield mask), mask)
GL_ENTRY(glListBase, (GLuint base), base)
GL_ENTRY(glCallList, (GLuint list), list)
GL_ENTRY(glPushAttrib, (GLbitfield mask), mask)
GL_ENTRY(glPopAttrib, ())
GL_ENTRY(glTexEnvi, (GLenum target, GLenum name, GLint value), target, name, value)
GL_ENTRY(glTexParameteri, (GLenum target, GLenum name, GLint value), target, name, value)

// The two that take pointers, recorded by hand.
extern "C" void glGenTextures(GLsizei count, GLuint* names) {
  Record("glGenTextures", count);
  static auto real = Real<void (*)(GLsizei, GLuint*)>("glGenTextures");
  // Passed on even with glForwarding off, because the caller reads the names from the array
  // afterwards.
  real(count, names);
}

extern "C" GLint gluBuild2DMipmaps(GLenum target, GLint components, GLsizei width, GLsizei height, GLenum format,
                                   GLenum type, const void* pixels) {
  // The pixel pointer is left out of the recorded arguments, which are numbers, and goes to
  // lastMipmapPixels instead.
  Record("gluBuild2DMipmaps", target, components, width, height, format, type);
  lastMipmapPixels = pixels;
  static auto real = Real<GLint (*)(GLenum, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*)>("gluBuild2DMipmaps");
  return real(target, components, width, height, format, type, pixels);
}
GL_ENTRY(glNewList, (GLuint list, GLenum mode), list, mode)
GL_ENTRY(glEndList, ())
GL_ENTRY(glDeleteLists, (GLuint list, GLsizei range), list, range)
GL_ENTRY(glViewport, (GLint x, GLint y, GLsizei width, GLsizei height), x, y, width, height)
GL_ENTRY(glClearColor, (GLclampf r, GLclampf g, GLclampf b, GLclampf a), r, g, b, a)
GL_ENTRY(glClearDepth, (GLclampd depth), depth)
GL_ENTRY(glHint, (GLenum target, GLenum mode), target, mode)

extern "C" GLuint glGenLists(GLsizei range) {
  Record("glGenLists", range);
  static auto real = Real<GLuint (*)(GLsizei)>("glGenLists");
  // The caller needs a real list base, so this ignores glForwarding too.
  return real(range);
}

// The bytes are recorded as further arguments, up to the room there is.
extern "C" void glCallLists(GLsizei count, GLenum type, const void* lists) {
  if (glRecording) {
    GlCall call = {"glCallLists", {static_cast<double>(count), static_cast<double>(type)}, 2};
    const signed char* bytes = static_cast<const signed char*>(lists);
    // The two letters "AB" as GL_BYTE give 2, 5120, 65, 66. A longer string keeps its first four
    // bytes while the first argument still holds the full count; other types record no elements.
    // Bytes above 127 come out negative, as GL_BYTE is signed.
    for (GLsizei i = 0; i < count && call.count < 6 && type == GL_BYTE; ++i) call.arguments[call.count++] = bytes[i];
    glCalls.push_back(call);
  }
  static auto real = Real<void (*)(GLsizei, GLenum, const void*)>("glCallLists");
  if (glForwarding) real(count, type, lists);
}

extern "C" void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
  Record("gluPerspective", fovy, aspect, zNear, zFar);
  static auto real = Real<void (*)(GLdouble, GLdouble, GLdouble, GLdouble)>("gluPerspective");
  // Also reaches the real library with glForwarding off, so the current matrix does change.
  real(fovy, aspect, zNear, zFar);
}
