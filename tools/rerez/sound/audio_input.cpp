// audio_input.cpp: libsndfile in, mono floats out.
#include "tools/rerez/sound/audio_input.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>

#include "tools/rerez/common/text_cells.h"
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

// standard input ("-") or a named pipe (a shell's <(...) is one): libsndfile reads only what it
// can seek in
bool IsStream(const std::string& path) {
  std::error_code error;
  return path == "-" || std::filesystem::is_fifo(path, error);
}

// a stream's bytes, read whole on first use and kept, since it can be read only once (the
// progress's look at a file's length comes first)
const std::string& StreamBytes(const std::string& path) {
  static std::mutex mutex;
  static std::map<std::string, std::string> streams;
  std::lock_guard<std::mutex> lock(mutex);
  const auto [stream, added] = streams.try_emplace(path);
  if (!added) return stream->second;
  FILE* in = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    streams.erase(stream);
    throw ToolError("'" + path + "': cannot open the file: " + std::strerror(errno));
  }
  char chunk[1 << 16];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;) stream->second.append(chunk, got);
  if (in != stdin) std::fclose(in);
  return stream->second;
}

// libsndfile's virtual file over bytes in memory
struct MemoryFile {
  const std::string* bytes;
  sf_count_t position = 0;
};
sf_count_t MemoryLength(void* m) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(m)->bytes->size()); }
sf_count_t MemorySeek(sf_count_t offset, int whence, void* m) {
  MemoryFile& f = *static_cast<MemoryFile*>(m);
  const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f.position : MemoryLength(m);
  f.position = std::clamp<sf_count_t>(base + offset, 0, MemoryLength(m));
  return f.position;
}
sf_count_t MemoryRead(void* out, sf_count_t count, void* m) {
  MemoryFile& f = *static_cast<MemoryFile*>(m);
  const sf_count_t n = std::clamp<sf_count_t>(MemoryLength(m) - f.position, 0, count);
  std::memcpy(out, f.bytes->data() + f.position, static_cast<size_t>(n));
  f.position += n;
  return n;
}
sf_count_t MemoryWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t MemoryTell(void* m) { return static_cast<MemoryFile*>(m)->position; }

// an open sound with its virtual file, if any, closed together
struct SoundCloser {
  std::unique_ptr<MemoryFile> memory;
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, SoundCloser>;

// the file at path, standard input for "-", or a named pipe's bytes
SoundFile OpenSound(const std::string& path, SF_INFO& info) {
  if (!IsStream(path)) return SoundFile(sf_open(path.c_str(), SFM_READ, &info));
  static SF_VIRTUAL_IO io{&MemoryLength, &MemorySeek, &MemoryRead, &MemoryWrite, &MemoryTell};
  auto memory = std::make_unique<MemoryFile>(MemoryFile{&StreamBytes(path)});
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, memory.get());
  return SoundFile(file, SoundCloser{std::move(memory)});
}

// Float files can hold what no sound is: NaN or infinities, which make the volume of every ring
// that holds one not finite, and values so far beyond full scale (1) that their squares overflow.
// Either is a damaged file, or one in another unit, and is refused naming the first such sample.
constexpr float kFarBeyondFullScale = 1000.0f;

// the index of the first of count samples that is not finite or is beyond kFarBeyondFullScale, -1
// when none is: block by block, each first looked over without a branch per sample
int64_t FirstBeyondFullScale(const float* samples, int64_t count) {
  constexpr int64_t kBlock = 256;
  for (int64_t start = 0; start < count; start += kBlock) {
    const int64_t end = std::min(count, start + kBlock);
    unsigned beyond = 0;
    for (int64_t i = start; i < end; ++i) beyond |= std::fabs(samples[i]) <= kFarBeyondFullScale ? 0u : 1u;
    if (beyond == 0) continue;
    for (int64_t i = start; i < end; ++i)
      if (!(std::fabs(samples[i]) <= kFarBeyondFullScale)) return i;
  }
  return -1;
}

void RefuseSample(const MonoAudio& audio, int64_t i, const std::string& name) {
  const float v = audio.samples[static_cast<size_t>(i)];
  const std::string at = FloatText(static_cast<float>(static_cast<double>(i) / audio.sampleRate));
  if (!std::isfinite(v)) throw ToolError(name + ": a sample at " + at + " s is not a number or is infinite");
  throw ToolError(name + ": a sample at " + at + " s is " + FloatText(v) + ", more than 1000 times full scale");
}

// 16-bit PCM in the containers that store it as it is: libsndfile hands over the integers, and each
// times 2^-15 is the float its own normalised conversion makes, bit for bit (the scale is a power
// of two), in a loop here that vectorises where its own does not
bool StoredAs16BitPcm(const SF_INFO& info) {
  const int container = info.format & SF_FORMAT_TYPEMASK;
  return (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16 &&
         (container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX || container == SF_FORMAT_RF64 ||
          container == SF_FORMAT_W64 || container == SF_FORMAT_AIFF || container == SF_FORMAT_AU);
}

// up to frames frames as normalised floats into out (channels values a frame); the frames read
sf_count_t ReadFloats(SNDFILE* file, const SF_INFO& info, float* out, sf_count_t frames, std::vector<int16_t>& integers) {
  if (!StoredAs16BitPcm(info)) return sf_readf_float(file, out, frames);
  integers.resize(static_cast<size_t>(frames * info.channels));
  const sf_count_t got = sf_readf_short(file, integers.data(), frames);
  for (sf_count_t i = 0; i < got * info.channels; ++i) out[i] = static_cast<float>(integers[static_cast<size_t>(i)]) * 0x1p-15f;
  return got;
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
  const std::string name = path == "-" ? std::string("standard input") : "'" + path + "'";
  std::error_code error;
  if (path != "-" && !std::filesystem::exists(path, error)) throw ToolError(name + ": no such file");
  if (path != "-" && std::filesystem::is_directory(path, error)) throw ToolError(name + ": is a directory, not a sound file");

  SF_INFO info{};
  SoundFile file = OpenSound(path, info);
  if (!file) throw ToolError(name + ": cannot read audio: " + sf_strerror(nullptr));
  if (info.channels < 1 || info.samplerate < 1)
    throw ToolError(name + ": cannot read audio: no channels or no sample rate");
  // below this no file holds sound, and bringing one up to the analysis rate would multiply it
  constexpr int kMinSampleRate = 1000;
  if (info.samplerate < kMinSampleRate)
    throw ToolError(name + ": the sample rate " + std::to_string(info.samplerate) + " Hz is below " +
                    std::to_string(kMinSampleRate) + " Hz");
  if (info.samplerate > kMaxSampleRate)
    throw ToolError(name + ": the sample rate " + std::to_string(info.samplerate) + " Hz is above " +
                    std::to_string(kMaxSampleRate) + " Hz");
  if (CutShort(file.get())) throw ToolError(name + ": the file is cut short: its header announces more audio than it holds");

  MonoAudio audio;
  audio.sampleRate = info.samplerate;
  audio.channels = info.channels;
  // the header's length is a hint only: an Ogg file of unknown length says 2^63 - 1
  constexpr sf_count_t kReserveAtMost = sf_count_t{1} << 24;
  // normalised floats: full scale is 1 whatever the file's sample format
  sf_command(file.get(), SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
  constexpr sf_count_t kChunkFrames = 4096;
  // the first sample beyond full scale, looked for in each chunk as it comes, while it is in cache;
  // refused once the whole file was read, after the errors of reading it
  int64_t beyond = -1;
  try {
    // room for the chunk read past the announced end, so that the last one does not move the samples
    if (info.frames > 0) audio.samples.reserve(static_cast<size_t>(std::min(info.frames, kReserveAtMost) + kChunkFrames));
    std::vector<float> chunk(info.channels > 1 ? static_cast<size_t>(kChunkFrames * info.channels) : 0);
    std::vector<int16_t> integers;
    for (;;) {
      const size_t first = audio.samples.size();
      sf_count_t got = 0;
      if (info.channels == 1) {
        // straight into the samples: nothing to mix
        audio.samples.resize(first + static_cast<size_t>(kChunkFrames));
        got = ReadFloats(file.get(), info, audio.samples.data() + first, kChunkFrames, integers);
        audio.samples.resize(first + static_cast<size_t>(std::max<sf_count_t>(got, 0)));
      } else {
        got = ReadFloats(file.get(), info, chunk.data(), kChunkFrames, integers);
        if (got > 0) MixToMono(chunk.data(), got, info.channels, audio.samples);
      }
      if (got <= 0) break;
      if (beyond < 0) {
        const int64_t at = FirstBeyondFullScale(audio.samples.data() + first, got);
        if (at >= 0) beyond = static_cast<int64_t>(first) + at;
      }
    }
  } catch (const std::bad_alloc&) {
    throw ToolError(name + ": the sound is too long to hold in memory");
  }
  if (sf_error(file.get()) != SF_ERR_NO_ERROR)
    throw ToolError(name + ": cannot read audio: " + sf_strerror(file.get()));
  if (audio.samples.empty()) throw ToolError(name + ": the file holds no samples");
  if (beyond >= 0) RefuseSample(audio, beyond, name);
  return audio;
}

double AnnouncedSeconds(const std::string& path) {
  SF_INFO info{};
  SoundFile file;
  try {
    file = OpenSound(path, info);
  } catch (const ToolError&) {
    return 0;  // ReadMonoAudio says why
  }
  // an Ogg file of unknown length announces 2^63 - 1 frames
  if (!file || info.samplerate < 1 || info.frames <= 0 || info.frames > (sf_count_t{1} << 40)) return 0;
  return static_cast<double>(info.frames) / info.samplerate;
}

}  // namespace rerez::tool
