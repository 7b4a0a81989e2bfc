// level_meter.cpp: the meter's line.
#include "tools/rerez/sound/level_meter.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/rerez/common/status_line.h"

namespace rerez::tool {

// Draws the live level line on standard error when that is a terminal; otherwise Update returns at
// once and the destructor does nothing. The first drawing sets drawn_, which the destructor needs
// so that it ends only a line that exists.
LevelMeter::LevelMeter() : shown_(isatty(STDERR_FILENO) == 1) {}

LevelMeter::~LevelMeter() {
  if (drawn_) EndStatusLine();
}

void LevelMeter::Update(float volume, bool voiced, const std::string& phoneme, float score, double latencySeconds) {
  if (!shown_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now < next_) return;
  next_ = now + std::chrono::milliseconds(50);
  // -60 dBFS to 0 over the bar
  const double decibels = volume > 0 ? 20 * std::log10(volume) : -120.0;
  constexpr int kWidth = 30;
  // Volume 0.1 is -20 dB and fills 20 of the 30 cells; silence, put at -120 dB, would give -30 and
  // is clamped to 0.
  const int filled = std::clamp(static_cast<int>(std::lround((decibels + 60) / 60 * kWidth)), 0, kWidth);
  // cleared first: the phoneme's name may be shorter than the last one
  char level[96], values[64];
  // The two precisions cut the fixed strings of 30 characters, so filled and empty cells add up to
  // kWidth.
  std::snprintf(level, sizeof level, "\033[K%6.1f dB [%.*s%.*s] %-8s ", std::max(decibels, -99.9), filled,
                "##############################", kWidth - filled, "..............................", voiced ? "voiced" : "");
  std::snprintf(values, sizeof values, " %.2f  latency %.2f ms", static_cast<double>(score), latencySeconds * 1000);
  DrawStatusLine(level + (phoneme.empty() ? std::string("-") : phoneme) + values);
  drawn_ = true;
}

}  // namespace rerez::tool
