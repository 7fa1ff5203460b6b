#include "particles.h"

#include <cmath>

const float ParticleColours[12][3] = {
    {1.0f, 0.5f, 0.5f}, {1.0f, 0.75f, 0.5f}, {1.0f, 1.0f, 0.5f}, {0.75f, 1.0f, 0.5f},
    {0.5f, 1.0f, 0.5f}, {0.5f, 1.0f, 0.75f}, {0.5f, 1.0f, 1.0f}, {0.5f, 0.75f, 1.0f},
    {0.5f, 0.5f, 1.0f}, {0.75f, 0.5f, 1.0f}, {1.0f, 0.5f, 1.0f}, {1.0f, 0.5f, 0.75f},
};

Particle particles[ParticleCount];

float emitterAngle = 0.0f;
float emitterHeight = -5.0f;
bool emitterRising = true;
float emitterPosition[3];

int colourIndex = 0;
int colourCounter = 0;

DWORD saverRandomState = 1;

int SaverRandom() {
  saverRandomState = saverRandomState * 214013u + 2531011u;
  return static_cast<int>((saverRandomState >> 16) & 0x7FFFu);
}

void InitParticles() {
  for (Particle& p : particles) {
    p = Particle{};
    p.active = true;
    p.life = -0.1f;
  }
}

void UpdateEmitter() {
  // The point of this frame comes from the angle and height as they stand now.
  emitterPosition[0] = std::cos(emitterAngle) * 3.0f + 14.0f;
  emitterPosition[2] = std::sin(emitterAngle) * 3.0f;
  emitterPosition[1] = emitterHeight;

  // The step that crosses a limit stands: the height overshoots, unclamped.
  if (emitterRising) {
    emitterHeight = emitterHeight + 0.08f;
    if (emitterHeight > 9.0f) emitterRising = false;
  } else {
    emitterHeight = emitterHeight - 0.1f;
    if (emitterHeight < -7.0f) emitterRising = true;
  }

  // Reset at 360 (radians), not at a full turn: the emitter jumps every 3600 frames.
  emitterAngle = emitterAngle + 0.1f;
  if (emitterAngle >= 360.0f) emitterAngle = 0.0f;
}

void RespawnParticle(Particle& particle) {
  // Four draws, always in this order: fade, then velocity x, y, z.
  int fade = SaverRandom();
  int vx = SaverRandom();
  int vy = SaverRandom();
  int vz = SaverRandom();
  particle.life = 1.0f;
  particle.fadeStep = static_cast<float>(fade % 100) * 0.001f + 0.003f;
  for (int i = 0; i < 3; ++i) particle.position[i] = emitterPosition[i];
  particle.velocity[0] = static_cast<float>(vx % 60 - 30);
  particle.velocity[1] = static_cast<float>(vy % 60 - 30);
  particle.velocity[2] = static_cast<float>(vz % 60 - 30);
  for (int i = 0; i < 3; ++i) particle.colour[i] = ParticleColours[colourIndex][i];
  particle.gravity[0] = 0.0f;
  particle.gravity[1] = -std::fabs(emitterPosition[1]);
  particle.gravity[2] = 0.0f;
}

void DrawParticles() {
  const float k = 1.0f / (SpeedDivisor * 1000.0f);
  for (Particle& p : particles) {
    if (!p.active) continue;
    // The remaining life is the alpha: with additive blending the particle dims as it ages.
    glColor4f(p.colour[0], p.colour[1], p.colour[2], p.life);
    glLoadIdentity();
    glTranslatef(p.position[0], p.position[1], p.position[2] + FountainDepth);
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(0.5f, 0.5f, 0.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-0.5f, 0.5f, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(0.5f, -0.5f, 0.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-0.5f, -0.5f, 0.0f);
    glEnd();

    for (int i = 0; i < 3; ++i) p.position[i] += p.velocity[i] * k;
    for (int i = 0; i < 3; ++i) p.velocity[i] += p.gravity[i];
    p.life -= p.fadeStep;
    if (p.life < 0.0f) RespawnParticle(p);
  }
}

void AdvanceColourCycle() {
  if (colourCounter > 40) {
    colourIndex = colourIndex + 1;
    if (colourIndex > 11) colourIndex = 0;
    colourCounter = 0;
  }
  colourCounter = colourCounter + 1;
}
