// wind.cpp: seeded value noise for the gusts.
#include "tools/rerez/springbone/wind.h"

#include <algorithm>
#include <cmath>

namespace rerez::tool {
namespace {

// a well-mixed 64-bit value of the seed and a whole number (splitmix64's finaliser)
uint64_t Mix(uint64_t seed, int64_t k) {
  uint64_t z = seed * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(k) * 0xD1B54A32D192ED03ull + 0x632BE59BD9B4E019ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// the random value at whole number k, from -1 to 1
double Knot(uint64_t seed, int64_t k) { return static_cast<double>(Mix(seed, k) >> 11) * (2.0 / 9007199254740992.0) - 1.0; }

}  // namespace

double GustNoise(uint64_t seed, double x) {
  const double cell = std::floor(x);
  const double f = x - cell;
  const double s = f * f * (3 - 2 * f);
  const int64_t k = static_cast<int64_t>(cell);
  const double a = Knot(seed, k), b = Knot(seed, k + 1);
  return a + (b - a) * s;
}

float3 WindForce(const Wind& wind, double t) {
  if (!wind.blows()) return float3{0, 0, 0};
  const double gust = wind.gustAmplitude > 0 ? wind.gustAmplitude * GustNoise(wind.seed, t / wind.gustPeriod) : 0.0;
  const double force = std::max(0.0, wind.strength + gust);
  const float3 d = wind.direction;
  const double length = std::sqrt(double{d.x} * d.x + double{d.y} * d.y + double{d.z} * d.z);
  const double k = length > 0 ? force / length : 0.0;
  return float3{static_cast<float>(d.x * k), static_cast<float>(d.y * k), static_cast<float>(d.z * k)};
}

}  // namespace rerez::tool
