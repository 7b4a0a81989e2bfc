// audio_input.h: reading a sound file (WAV, FLAC, Ogg and whatever else libsndfile reads) as mono.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rerez::tool {

struct MonoAudio {
  int32_t sampleRate = 0;
  int32_t channels = 0;        // of the file, before mixing
  std::vector<float> samples;  // the mean of the channels of each frame, full scale = 1
};

// Reads the whole file. A missing file, one libsndfile cannot read, one cut short (a WAV, AIFF,
// AU or Wave64 file whose header announces more samples than it holds), one without samples and
// one whose sample rate is below 1000 Hz or above kMaxSampleRate, and one holding samples that are
// not finite or beyond 1000 times full scale are ToolErrors naming the file. "-" reads standard
// input (whole, once per run).
MonoAudio ReadMonoAudio(const std::string& path);

// the length the file's header announces in seconds; 0 when it announces none or cannot be read
double AnnouncedSeconds(const std::string& path);

// mean of the channels of each frame: mono[i] = (sum of frames[i * channels + c]) / channels
void MixToMono(const float* interleaved, int64_t frames, int32_t channels, std::vector<float>& mono);

}  // namespace rerez::tool
