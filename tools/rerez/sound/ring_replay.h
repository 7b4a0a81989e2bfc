// ring_replay.h: an engine's audio path replayed: a ring buffer filled by the audio callback.
//
// Once per rendered frame the analysis job reads the whole ring, oldest sample at the write
// position.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/rerez/sound/audio_ring.h"

namespace rerez::tool {

struct ReplayFrame {
  int64_t index = 0;      // frame number from 0
  int64_t delivered = 0;  // samples the callback has written so far
  double time = 0;        // seconds: delivered / sampleRate, the end of the analysed block
  int32_t startIndex = 0; // ring position of the oldest sample (the write position)
};

// The samples delivered by the end of frame f of a stream without end: floor((f + 1) * sampleRate
// / frameRate), so that frames fall on the same samples however the stream arrives.
int64_t FrameEnd(int64_t f, int32_t sampleRate, double frameRate);

// By the end of frame f the callback has delivered min(count, floor((f + 1) * sampleRate /
// frameRate)) samples; frames run until every sample is delivered. The ring starts as silence, so
// the first frames see zeros before the sound, and a frame that delivers more than the ring holds
// keeps only the newest ringSize samples. Caller keeps sampleRate, ringSize and frameRate positive.
class RingReplay {
 public:
  RingReplay(const float* samples, int64_t count, int32_t sampleRate, int32_t ringSize, double frameRate);

  int64_t frameCount() const { return frameCount_; }
  // samples delivered by the end of frame f
  int64_t DeliveredBy(int64_t f) const;

  // runs the callback for the next frame; false once every frame was replayed
  bool Next(ReplayFrame& frame);

  const std::vector<float>& ring() const { return ring_.samples(); }

 private:
  const float* samples_;
  int64_t count_;
  int32_t sampleRate_;
  double frameRate_;
  int64_t frameCount_ = 0;
  int64_t nextFrame_ = 0;
  AudioRing ring_;
};

}  // namespace rerez::tool
