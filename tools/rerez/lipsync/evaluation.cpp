// evaluation.cpp: frame counts per voice, label and phoneme taken.
#include "tools/rerez/lipsync/evaluation.h"

#include <cmath>

namespace rerez::tool {

// Tallies voiced frames in one flat table with a cell for each voice, label and taken phoneme,
// plus a last column for frames taken for no phoneme. AddFrames is what fills the table. Frames
// and Share read it through Taken, so totals over voices or labels are summed on request and not
// stored.
Evaluation::Evaluation(std::vector<std::string> phonemes, std::vector<std::string> voices)
    : phonemes_(std::move(phonemes)), voices_(std::move(voices)),
      counts_(voices_.size() * phonemes_.size() * (phonemes_.size() + 1), 0) {}

int64_t& Evaluation::Count(size_t voice, size_t label, size_t column) {
  // With 2 voices and 3 phonemes there are 2 * 3 * 4 = 24 cells, and voice 1, label 2, column 3
  // (none) is (1 * 3 + 2) * 4 + 3 = 23, the last one.
  return counts_[(voice * phonemes_.size() + label) * (phonemes_.size() + 1) + column];
}

int64_t Evaluation::Count(size_t voice, size_t label, size_t column) const {
  return counts_[(voice * phonemes_.size() + label) * (phonemes_.size() + 1) + column];
}

void Evaluation::AddFrames(size_t voice, size_t label, const std::vector<TimelineFrame>& frames,
                           const std::vector<std::string>& timelinePhonemes) {
  // the timeline's phoneme indices as columns of this evaluation
  std::vector<size_t> column;
  for (const std::string& name : timelinePhonemes) {
    size_t c = 0;
    while (c < phonemes_.size() && phonemes_[c] != name) ++c;
    column.push_back(c);  // a phoneme this evaluation does not know counts as none
  }
  // The phoneme index is not range-checked, so it must be below timelinePhonemes.size().
  for (const TimelineFrame& f : frames)
    if (f.voiced) ++Count(voice, label, f.phoneme >= 0 ? column[static_cast<size_t>(f.phoneme)] : phonemes_.size());
}

int64_t Evaluation::Taken(size_t voice, size_t label, size_t taken) const {
  int64_t n = 0;
  for (size_t v = 0; v < voices_.size(); ++v) {
    if (voice != kAll && v != voice) continue;
    for (size_t l = 0; l < phonemes_.size(); ++l) {
      if (label != kAll && l != label) continue;
      // kRight has the same value as kAll, which works because `taken` is never compared with
      // kAll.
      if (taken == kRight) n += Count(v, l, l);
      else if (taken == kNone) n += Count(v, l, phonemes_.size());
      else n += Count(v, l, taken);
    }
  }
  return n;
}

int64_t Evaluation::Frames(size_t voice, size_t label) const {
  int64_t n = 0;
  // A frame sits in exactly one column, so the columns plus none add up to all frames; kRight
  // would count the diagonal twice.
  for (size_t c = 0; c < phonemes_.size(); ++c) n += Taken(voice, label, c);
  return n + Taken(voice, label, kNone);
}

double Evaluation::Share(size_t voice, size_t label, size_t taken) const {
  const int64_t frames = Frames(voice, label);
  return frames == 0 ? NAN : static_cast<double>(Taken(voice, label, taken)) / static_cast<double>(frames);
}

}  // namespace rerez::tool
