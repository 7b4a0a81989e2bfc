// realtime_pacer.cpp: the steady clock's schedule of a sample stream.
#include "tools/rerez/sound/sample_source.h"

namespace rerez::tool {

bool RealtimePacer::WaitFor(int64_t delivered, StopSignals& stop) {
  if (!started_) {
    started_ = true;
    start_ = std::chrono::steady_clock::now();
  }
  const auto due = start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                std::chrono::duration<double>(static_cast<double>(delivered) / sampleRate_));
  return !stop.WaitUntil(due);
}

}  // namespace rerez::tool
