// mouth_track.cpp: runs of the best phoneme over the voiced frames, and cues as the same runs.
#include "tools/rerez/pictures/mouth_track.h"

#include <algorithm>

namespace rerez::tool {

// Names the drawn form of a mouth and builds stretches of time that carry such forms. Timeline
// frames are merged into runs of one phoneme name, while cues become one stretch each; both yield
// TrackSegment, so one drawing path can take either. ShapeForm works backwards from a rig's shape
// to a phoneme and then uses PhonemeForm, which keeps the two tracks' forms alike. The consonant
// classes are compared as whole names before the letters are searched for a vowel, so "ka" gives
// "A".
std::string PhonemeForm(const std::string& phoneme) {
  if (phoneme.empty()) return "rest";
  if (phoneme == kClosedLipsPhoneme) return "closed";
  if (phoneme == kLipTeethPhoneme) return "lipTeeth";
  if (phoneme == kTeethPhoneme) return "teeth";
  for (char c : phoneme) {
    const char upper = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (upper == 'A' || upper == 'I' || upper == 'U' || upper == 'E' || upper == 'O') return std::string(1, upper);
  }
  return "open";
}

std::string ShapeForm(const ShapeMapping& mapping, int32_t shape) {
  if (shape == mapping.rest) return "rest";
  // The order decides when phonemes share a shape: one mapped from both "A" and the closed lips
  // comes out as "A".
  for (const char* vowel : {"A", "I", "U", "E", "O", kClosedLipsPhoneme, kLipTeethPhoneme, kTeethPhoneme}) {
    const auto it = mapping.phonemes.find(vowel);
    if (it != mapping.phonemes.end() && it->second == shape) return PhonemeForm(vowel);
  }
  return "open";
}

std::vector<TrackSegment> BestPhonemeTrack(const Timeline& t) {
  std::vector<TrackSegment> track;
  // The last frame has no successor and lasts one frame period, or no time at all when the rate is
  // not positive.
  const double frameTime = t.settings.frameRate > 0 ? 1.0 / t.settings.frameRate : 0.0;
  for (size_t k = 0; k < t.frames.size(); ++k) {
    const TimelineFrame& f = t.frames[k];
    const bool shows = f.voiced && f.phoneme >= 0;
    const std::string name = shows ? t.phonemes[static_cast<size_t>(f.phoneme)] : std::string();
    const double end = k + 1 < t.frames.size() ? t.frames[k + 1].time : f.time + frameTime;
    // The run grows by moving its end; rest frames have the empty name and merge in the same way.
    if (!track.empty() && track.back().name == name) track.back().end = end;
    else track.push_back({f.time, end, name, PhonemeForm(name), shows ? f.phoneme : -1});
  }
  return track;
}

std::vector<TrackSegment> CueSegments(const CueTrack& cues, const ShapeMapping& mapping,
                                      const std::vector<std::string>& phonemes) {
  std::vector<TrackSegment> track;
  for (const MouthCue& c : cues.cues) {
    // -2 doubles as "still searching": the loop stops at the first phoneme that matches, and a
    // rest cue skips it.
    int32_t color = c.shape == cues.rest ? -1 : -2;
    for (size_t p = 0; p < phonemes.size() && color == -2; ++p) {
      const auto it = mapping.phonemes.find(phonemes[p]);
      if (it != mapping.phonemes.end() && it->second == c.shape) color = static_cast<int32_t>(p);
    }
    track.push_back({c.start, c.end, cues.ShapeName(c), ShapeForm(mapping, c.shape), color});
  }
  return track;
}

}  // namespace rerez::tool
