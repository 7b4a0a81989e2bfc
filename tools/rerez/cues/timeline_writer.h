// timeline_writer.h: a timeline's JSON and CSV forms.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "tools/rerez/lipsync/timeline.h"

namespace rerez::tool {

class JsonText;

// A timeline's frames as JSON objects: {"time", "volume", "voiced", "phoneme" (its name in
// phonemes, or null), "scores", "mfcc" (with withMfcc)}; values that are not finite are null.
class FrameJson {
 public:
  FrameJson(const std::vector<std::string>& phonemes, bool withMfcc);
  void Write(JsonText& json, const TimelineFrame& frame) const;

 private:
  std::vector<std::string> names_;  // the phonemes as JSON strings, escaped once
  bool withMfcc_;
};

// JSON: {"format": "rerez-timeline", "version": 1, "source", "sampleRate", "settings",
// "phonemes", "frames": [{"time", "volume", "voiced", "phoneme" (name or null), "scores",
// "mfcc" (with withMfcc)}]}; values that are not finite are written as null.
void WriteTimelineJson(const Timeline& timeline, bool withMfcc, std::ostream& out);
// CSV: a header row "time,volume,voiced,phoneme,score_<name>...,mfcc_1...", then one row per
// frame; an empty phoneme cell when none scored, nan and inf as they are.
void WriteTimelineCsv(const Timeline& timeline, bool withMfcc, std::ostream& out);

}  // namespace rerez::tool
