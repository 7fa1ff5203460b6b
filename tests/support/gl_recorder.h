// Records the OpenGL calls the saver's code makes, while each still reaches the
// real library. Linked into a test program, its definitions of the GL entry
// points take the place of libGL's for the code linked with it.
#pragma once

#include <string>
#include <vector>

struct GlCall {
  const char* name;
  double arguments[6];
  int count;
};

// Cleared by the tests; recording reuses its room, so long runs stay cheap.
extern std::vector<GlCall> glCalls;
extern bool glRecording;
// False: calls are recorded but not handed on to the real library.
extern bool glForwarding;

// The pixels the last gluBuild2DMipmaps call was given.
extern const void* lastMipmapPixels;

// "glTranslatef(17, -5, -40)", with arguments as %g.
std::string Describe(const GlCall& call);
