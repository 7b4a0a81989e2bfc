// timeline_writer.h: one sound file's analysis frame by frame, and its JSON and CSV forms.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "tools/rerez/analysis_settings.h"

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

// JSON: {"format": "rerez-timeline", "version": 1, "source", "sampleRate", "settings",
// "phonemes", "frames": [{"time", "volume", "voiced", "phoneme" (name or null), "scores",
// "mfcc" (with withMfcc)}]}; values that are not finite are written as null.
void WriteTimelineJson(const Timeline& timeline, bool withMfcc, std::ostream& out);
// CSV: a header row "time,volume,voiced,phoneme,score_<name>...,mfcc_1...", then one row per
// frame; an empty phoneme cell when none scored, nan and inf as they are.
void WriteTimelineCsv(const Timeline& timeline, bool withMfcc, std::ostream& out);

// the shortest text that reads back as the same float ("0.1", "-inf", "nan")
std::string FloatText(float v);
// text as one CSV cell: in double quotes (and quotes doubled) when it holds a comma, quote or line
// break
std::string CsvCell(const std::string& text);

}  // namespace rerez::tool
