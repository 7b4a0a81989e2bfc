// audio_fuzzer.cpp: any bytes as a sound file, read by libsndfile as the tool reads it and brought
// to the mixer's rate.
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "tools/rerez/sound/audio_input.h"
#include "tools/rerez/sound/mixer_rate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const rerez::fuzz::InputFile file(data, size);
    const rerez::tool::MonoAudio audio = rerez::tool::ReadMonoAudio(file.path());
    // resampling a header's claim of millions of samples would only measure soxr's speed
    if (audio.samples.size() <= (size_t{1} << 18)) rerez::tool::AtMixerRate(audio, 16000);
  } catch (const std::exception&) {
  }
  return 0;
}
