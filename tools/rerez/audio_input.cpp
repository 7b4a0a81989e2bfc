// audio_input.cpp: libsndfile in, mono floats out.
#include "tools/rerez/audio_input.h"

#include <sndfile.h>

#include <filesystem>
#include <memory>

#include "tools/rerez/tool_error.h"

namespace rerez::tool {

// Turns a sound file into one stream of mono floats. ReadMonoAudio refuses a missing path or a
// directory first, so that each gets its own message, then reads the file in chunks. MixToMono
// appends the mean of each frame's channels to the growing buffer: stereo 0.5 and -0.25 give
// 0.125. A failure at any step leaves as a ToolError naming the path.
void MixToMono(const float* interleaved, int64_t frames, int32_t channels, std::vector<float>& mono) {
  const float scale = 1.0f / static_cast<float>(channels);
  for (int64_t f = 0; f < frames; ++f) {
    float sum = 0.0f;
    for (int32_t c = 0; c < channels; ++c) sum += interleaved[f * channels + c];
    mono.push_back(channels == 1 ? sum : sum * scale);
  }
}

MonoAudio ReadMonoAudio(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) throw ToolError("'" + path + "': no such file");
  if (std::filesystem::is_directory(path, error)) throw ToolError("'" + path + "': is a directory, not a sound file");

  SF_INFO info{};
  // unique_ptr skips its deleter for a null pointer, so sf_close runs only for a file that opened.
  std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(sf_open(path.c_str(), SFM_READ, &info), sf_close);
  if (!file) throw ToolError("'" + path + "': cannot read audio: " + sf_strerror(nullptr));
  if (info.channels < 1 || info.samplerate < 1)
    throw ToolError("'" + path + "': cannot read audio: no channels or no sample rate");

  MonoAudio audio;
  audio.sampleRate = info.samplerate;
  audio.channels = info.channels;
  // The header's frame count only sizes the buffer; the loop below decides how many frames there
  // are.
  if (info.frames > 0) audio.samples.reserve(static_cast<size_t>(info.frames));
  // normalised floats: full scale is 1 whatever the file's sample format
  sf_command(file.get(), SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
  constexpr sf_count_t kChunkFrames = 4096;
  std::vector<float> chunk(static_cast<size_t>(kChunkFrames * info.channels));
  for (;;) {
    const sf_count_t got = sf_readf_float(file.get(), chunk.data(), kChunkFrames);
    // Zero frames can mean the end of the file or a read error, which sf_error tells apart after
    // the loop.
    if (got <= 0) break;
    MixToMono(chunk.data(), got, info.channels, audio.samples);
  }
  if (sf_error(file.get()) != SF_ERR_NO_ERROR)
    throw ToolError("'" + path + "': cannot read audio: " + sf_strerror(file.get()));
  if (audio.samples.empty()) throw ToolError("'" + path + "': the file holds no samples");
  return audio;
}

}  // namespace rerez::tool
