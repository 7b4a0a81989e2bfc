// level_meter.cpp: the meter's line.
#include "tools/rerez/sound/level_meter.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace rerez::tool {

// Draws a level line on a terminal. The test for a terminal is made once, here, and Update returns
// at once without one; the destructor ends the line only if Update drew it.
LevelMeter::LevelMeter(std::FILE* out) : out_(out), shown_(isatty(fileno(out)) == 1) {}

LevelMeter::~LevelMeter() {
  if (drawn_) std::fputc('\n', out_);
}

void LevelMeter::Update(float volume, bool voiced, const std::string& phoneme, float score, double latencySeconds) {
  if (!shown_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now < next_) return;
  next_ = now + std::chrono::milliseconds(50);
  // -60 dBFS to 0 over the bar
  const double decibels = volume > 0 ? 20 * std::log10(volume) : -120.0;
  constexpr int kWidth = 30;
  // A volume of 0.1 is -20 dB and fills 40 / 60 * 30 = 20 cells; the clamp holds silence at 0 and
  // volumes above 1 at 30.
  const int filled = std::clamp(static_cast<int>(std::lround((decibels + 60) / 60 * kWidth)), 0, kWidth);
  // Both bar strings are 30 long and cut by their precision, so together they stay kWidth wide.
  std::fprintf(out_, "\r\033[K%6.1f dB [%.*s%.*s] %-8s %s %.2f  latency %.2f ms", std::max(decibels, -99.9), filled,
               "##############################", kWidth - filled, "..............................",
               voiced ? "voiced" : "", phoneme.empty() ? "-" : phoneme.c_str(), static_cast<double>(score),
               latencySeconds * 1000);
  std::fflush(out_);
  drawn_ = true;
}

}  // namespace rerez::tool
