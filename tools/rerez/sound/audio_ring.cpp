// audio_ring.cpp: the callback's writes into the ring.
#include "tools/rerez/sound/audio_ring.h"

#include <algorithm>

namespace rerez::tool {

void AudioRing::Write(const float* samples, int64_t count) {
  if (count <= 0) return;
  const int64_t size = static_cast<int64_t>(samples_.size());
  // only the newest size samples of this write survive; skip the rest
  const int64_t skipped = std::max<int64_t>(0, count - size);
  writePosition_ = static_cast<int32_t>((writePosition_ + skipped) % size);
  // in blocks up to the ring's end, then from its start
  for (int64_t from = skipped; from < count;) {
    const int64_t block = std::min(count - from, size - writePosition_);
    std::copy(samples + from, samples + from + block, samples_.begin() + writePosition_);
    from += block;
    writePosition_ = static_cast<int32_t>((writePosition_ + block) % size);
  }
  written_ += count;
}

}  // namespace rerez::tool
