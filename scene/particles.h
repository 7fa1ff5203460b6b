// The particle fountain: its fixed tables, its state and its per-frame step.
#pragma once

#include "../platform/win32.h"

const int ParticleCount = 150;
const float SpeedDivisor = 1.5f;
const float FountainDepth = -40.0f;
extern const float ParticleColours[12][3];

struct Particle {
  bool active;
  float life;
  float fadeStep;
  float colour[3];
  float position[3];
  float velocity[3];
  float gravity[3];
};

extern Particle particles[ParticleCount];

extern float emitterAngle;
extern float emitterHeight;
extern bool emitterRising;
extern float emitterPosition[3];

extern int colourIndex;
extern int colourCounter;

// The generator's state: starts at 1 and is never seeded.
extern DWORD saverRandomState;

void InitParticles();
void UpdateEmitter();
void DrawParticles();
void RespawnParticle(Particle& particle);
void AdvanceColourCycle();
int SaverRandom();
