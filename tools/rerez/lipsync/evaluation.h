// evaluation.h: how often the best phoneme of a voiced frame is the phoneme it was labelled with,
// per voice and per phoneme, and what it was taken for instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/rerez/lipsync/timeline.h"

namespace rerez::tool {

class Evaluation {
 public:
  // the phonemes that label frames and that frames are taken for, and the voices
  Evaluation(std::vector<std::string> phonemes, std::vector<std::string> voices);

  const std::vector<std::string>& phonemes() const { return phonemes_; }
  const std::vector<std::string>& voices() const { return voices_; }

  // every voiced frame of a recording of phoneme `label` by `voice`; a frame's phoneme indexes
  // timelinePhonemes (-1 for none), which may be another list than this one's
  void AddFrames(size_t voice, size_t label, const std::vector<TimelineFrame>& frames,
                 const std::vector<std::string>& timelinePhonemes);

  // voiced frames labelled `label` (all labels when label is kAll) by `voice` (all voices when
  // kAll), and how many of them were taken for `taken` (kNone: no phoneme; kRight: the label)
  static constexpr size_t kAll = SIZE_MAX;
  static constexpr size_t kNone = SIZE_MAX - 1;
  static constexpr size_t kRight = SIZE_MAX;
  int64_t Frames(size_t voice, size_t label) const;
  int64_t Taken(size_t voice, size_t label, size_t taken) const;
  // Taken / Frames, or NaN without frames
  double Share(size_t voice, size_t label, size_t taken) const;

 private:
  int64_t& Count(size_t voice, size_t label, size_t column);
  int64_t Count(size_t voice, size_t label, size_t column) const;
  std::vector<std::string> phonemes_;
  std::vector<std::string> voices_;
  std::vector<int64_t> counts_;  // [voice][label][taken phoneme, or none last]
};

}  // namespace rerez::tool
