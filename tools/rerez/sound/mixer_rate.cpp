// mixer_rate.cpp: resampling with libsoxr.
#include "tools/rerez/sound/mixer_rate.h"

#include <algorithm>
#include <cmath>

#include "tools/rerez/sound/mixer_filter.h"

namespace rerez::tool {

// Picks the rate to feed the analysis and resamples a whole sound to it in one call. With an
// analysis rate of 16000, 96000 becomes 48000, 44100 stays and 8000 becomes 16000. When the rate
// stays, AtMixerRate returns nothing and the caller goes on with its own audio.
int32_t MixerRate(int32_t fileRate, int32_t analysisRate) {
  return std::max(analysisRate, std::min(fileRate, kMixerRate));
}

std::optional<MonoAudio> AtMixerRate(const MonoAudio& audio, int32_t analysisRate) {
  const int32_t rate = MixerRate(audio.sampleRate, analysisRate);
  if (rate == audio.sampleRate) return std::nullopt;
  MonoAudio out;
  out.sampleRate = rate;
  out.channels = audio.channels;
  const double ratio = static_cast<double>(rate) / audio.sampleRate;
  out.samples.resize(static_cast<size_t>(std::llround(static_cast<double>(audio.samples.size()) * ratio)));
  // a sound shorter than one sample at the new rate has none there; libsoxr must not be handed an
  // empty output buffer, which it writes through as if it had room
  if (out.samples.empty()) return out;
  const soxr_io_spec_t io = MixerIoSpec();
  const soxr_quality_spec_t quality = MixerQualitySpec();
  size_t done = 0;
  const soxr_error_t error = soxr_oneshot(audio.sampleRate, rate, 1, audio.samples.data(), audio.samples.size(), nullptr,
                                          out.samples.data(), out.samples.size(), &done, &io, &quality, nullptr);
  CheckResampling(error, audio.sampleRate, rate);
  out.samples.resize(done);
  return out;
}

}  // namespace rerez::tool
