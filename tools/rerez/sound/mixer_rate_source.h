// mixer_rate_source.h: a stream brought down to the rate an engine's mixer would feed the
// analysis, as it arrives.
//
// analyze resamples a whole file (mixer_rate.h); a stream has no end to wait for, so its samples
// go through libsoxr's streaming resampler with the same filter, chunk by chunk, and what the
// filter still holds comes out at the end of the stream.
#pragma once

#include <memory>
#include <vector>

#include "tools/rerez/sound/sample_source.h"

struct soxr;

namespace rerez::tool {

class MixerRateSource : public SampleSource {
 public:
  // source's sound at MixerRate(source->sampleRate(), analysisRate), which must be below its own
  MixerRateSource(std::unique_ptr<SampleSource> source, int32_t analysisRate);
  ~MixerRateSource() override;
  MixerRateSource(const MixerRateSource&) = delete;
  MixerRateSource& operator=(const MixerRateSource&) = delete;

  int32_t sampleRate() const override { return rate_; }
  bool Read(std::vector<float>& mono, StopSignals& stop) override;

 private:
  // appends what the resampler gives for count samples (none: the end, what it still holds)
  void Resample(const float* samples, size_t count, std::vector<float>& mono);

  std::unique_ptr<SampleSource> source_;
  int32_t rate_;
  soxr* resampler_ = nullptr;
  std::vector<float> in_, out_;
  bool ended_ = false;
};

}  // namespace rerez::tool
