// mixer_rate.h: sound brought to the rate an engine's mixer would feed the analysis.
//
// The analysis job reads a ring of a fixed number of samples: at 96 kHz and above a ring of 1024
// holds too little sound to analyse, and below the analysis rate the job has nothing to bring down
// and would read the spectrum at the wrong scale. An engine mixes at 48 kHz or so whatever its
// files' rates, so sound above 48 kHz is resampled to 48 kHz and sound below the analysis rate up
// to that rate, with libsoxr (its high-quality linear-phase filter).
#pragma once

#include <cstdint>
#include <optional>

#include "tools/rerez/sound/audio_input.h"

namespace rerez::tool {

inline constexpr int32_t kMixerRate = 48000;

// the rate the analysis is fed: the file's own rate, within [analysisRate, max(analysisRate, 48000)]
int32_t MixerRate(int32_t fileRate, int32_t analysisRate);

// the sound at MixerRate, or nothing when that is its own rate already; the sound keeps its
// duration (round(count * rate / fileRate) samples) and its timing (no filter delay)
std::optional<MonoAudio> AtMixerRate(const MonoAudio& audio, int32_t analysisRate);

}  // namespace rerez::tool
