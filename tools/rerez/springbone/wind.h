// wind.h: a steady wind with gusts, as a force on a model or a chain that changes with time.
#pragma once

#include <cstdint>

#include "rerez/rerez.h"

namespace rerez::tool {

// The force along direction (normalised) is strength + gustAmplitude * g(t / gustPeriod), never
// below 0, where g is smooth noise from -1 to 1: random values at whole numbers, drawn from the
// seed, joined by smoothstep curves. A gust therefore rises and falls over about gustPeriod
// seconds, and the same seed gives the same wind on every run and machine.
struct Wind {
  float3 direction{1, 0, 0};
  float strength = 0;
  float gustAmplitude = 0;
  float gustPeriod = 1;  // seconds, above 0
  uint64_t seed = 0;

  bool blows() const { return strength > 0 || gustAmplitude > 0; }
};

// g(x) of the wind's seed: smooth, from -1 to 1, equal at whole numbers to the seed's random values
double GustNoise(uint64_t seed, double x);

// the wind's force at time t (seconds), in the units of a model's externalForce
float3 WindForce(const Wind& wind, double t);

}  // namespace rerez::tool
