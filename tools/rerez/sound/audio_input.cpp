// audio_input.cpp: libsndfile in, mono floats out.
#include "tools/rerez/sound/audio_input.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <string_view>

#include "tools/rerez/common/tool_error.h"
#include "tools/rerez/lipsync/analysis_settings.h"

namespace rerez::tool {
namespace {

// libsndfile reads a file whose sound data runs past the end of the file without an error, as far
// as it goes; its log then has a line "data : 96000 (should be 47978)", indented in some formats.
// Sound chunks (WAV "data", AIFF "SSND", AU "Data Size") are short by any amount; a container
// ("RIFF", Wave64 "riff", "FORM"), whose own line is the only sign in Wave64, by more than the pad
// byte a writer may leave off the last chunk.
bool CutShort(SNDFILE* file) {
  char log[16384] = {};
  sf_command(file, SFC_GET_LOG_INFO, log, sizeof log);
  const std::string text(log);
  for (size_t line = 0; line < text.size();) {
    const size_t end = std::min(text.find('\n', line), text.size());
    const size_t start = std::min(text.find_first_not_of(" \t", line), end);
    const std::string_view content(text.data() + start, end - start);
    const size_t colon = content.find(" : ");
    std::string_view name = content.substr(0, colon);
    name = name.substr(0, name.find_last_not_of(' ') + 1);  // "Data Size   : 3200"
    long long announced = 0, held = 0;
    if (colon != std::string_view::npos &&
        std::sscanf(text.c_str() + start + colon, " : %lld (should be %lld)", &announced, &held) == 2) {
      if ((name == "data" || name == "SSND" || name == "Data Size") && held < announced) return true;
      if ((name == "RIFF" || name == "riff" || name == "FORM") && held + 1 < announced) return true;
    }
    line = end + 1;
  }
  return false;
}

}  // namespace

void MixToMono(const float* interleaved, int64_t frames, int32_t channels, std::vector<float>& mono) {
  const size_t first = mono.size();
  mono.resize(first + static_cast<size_t>(frames));
  float* out = mono.data() + first;
  if (channels == 1) {
    std::copy(interleaved, interleaved + frames, out);
    return;
  }
  const float scale = 1.0f / static_cast<float>(channels);
  for (int64_t f = 0; f < frames; ++f) {
    float sum = 0.0f;
    for (int32_t c = 0; c < channels; ++c) sum += interleaved[f * channels + c];
    out[f] = sum * scale;
  }
}

MonoAudio ReadMonoAudio(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) throw ToolError("'" + path + "': no such file");
  if (std::filesystem::is_directory(path, error)) throw ToolError("'" + path + "': is a directory, not a sound file");

  SF_INFO info{};
  std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(sf_open(path.c_str(), SFM_READ, &info), sf_close);
  if (!file) throw ToolError("'" + path + "': cannot read audio: " + sf_strerror(nullptr));
  if (info.channels < 1 || info.samplerate < 1)
    throw ToolError("'" + path + "': cannot read audio: no channels or no sample rate");
  if (info.samplerate > kMaxSampleRate)
    throw ToolError("'" + path + "': the sample rate " + std::to_string(info.samplerate) + " Hz is above " +
                    std::to_string(kMaxSampleRate) + " Hz");
  if (CutShort(file.get())) throw ToolError("'" + path + "': the file is cut short: its header announces more audio than it holds");

  MonoAudio audio;
  audio.sampleRate = info.samplerate;
  audio.channels = info.channels;
  // the header's length is a hint only: an Ogg file of unknown length says 2^63 - 1
  constexpr sf_count_t kReserveAtMost = sf_count_t{1} << 24;
  // normalised floats: full scale is 1 whatever the file's sample format
  sf_command(file.get(), SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
  constexpr sf_count_t kChunkFrames = 4096;
  try {
    if (info.frames > 0) audio.samples.reserve(static_cast<size_t>(std::min(info.frames, kReserveAtMost)));
    std::vector<float> chunk(static_cast<size_t>(kChunkFrames * info.channels));
    for (;;) {
      const sf_count_t got = sf_readf_float(file.get(), chunk.data(), kChunkFrames);
      if (got <= 0) break;
      MixToMono(chunk.data(), got, info.channels, audio.samples);
    }
  } catch (const std::bad_alloc&) {
    throw ToolError("'" + path + "': the sound is too long to hold in memory");
  }
  if (sf_error(file.get()) != SF_ERR_NO_ERROR)
    throw ToolError("'" + path + "': cannot read audio: " + sf_strerror(file.get()));
  if (audio.samples.empty()) throw ToolError("'" + path + "': the file holds no samples");
  return audio;
}

}  // namespace rerez::tool
