// timeline.h: one sound file's analysis frame by frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/rerez/lipsync/analysis_settings.h"

namespace rerez::tool {

struct TimelineFrame {
  double time = 0;             // seconds, end of the analysed block
  float volume = 0;            // root mean square of the ring
  int32_t phoneme = -1;        // best phoneme, -1 when no phoneme scored above 0
  bool voiced = false;         // loud enough to count (see MarkVoiced)
  std::vector<float> scores;   // one per phoneme, summing to 1 or all 0
  std::vector<float> mfcc;     // the coefficients
};

struct Timeline {
  std::string source;                 // the sound file
  int32_t sampleRate = 0;             // of the sound file
  AnalysisSettings settings;
  std::vector<std::string> phonemes;  // names, in score order
  std::vector<TimelineFrame> frames;
};

}  // namespace rerez::tool
