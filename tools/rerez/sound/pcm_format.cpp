// pcm_format.cpp: little-endian 16-bit integers and 32-bit floats to mono floats.
#include "tools/rerez/sound/pcm_format.h"

#include <cstring>

#include "tools/rerez/common/tool_error.h"
#include "tools/rerez/sound/audio_input.h"

namespace rerez::tool {

// Turns raw 16-bit or float samples into floats in the caller's scratch vector, then passes them
// to MixToMono for the mono output.
PcmFormat PcmFormatFromName(const std::string& name) {
  if (name == "s16le") return PcmFormat::S16le;
  if (name == "f32le") return PcmFormat::F32le;
  throw UsageError("--format " + name + ": must be s16le or f32le");
}

int32_t BytesPerSample(PcmFormat format) { return format == PcmFormat::S16le ? 2 : 4; }

void DecodePcm(const uint8_t* bytes, int64_t frames, int32_t channels, PcmFormat format, std::vector<float>& interleaved,
               std::vector<float>& mono) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the samples are read in the machine's byte order");
  // frames is 64-bit, so the product is formed in 64 bits; bytes must hold this many samples of
  // BytesPerSample(format) each.
  const size_t count = static_cast<size_t>(frames * channels);
  interleaved.resize(count);
  if (format == PcmFormat::F32le) {
    std::memcpy(interleaved.data(), bytes, count * sizeof(float));
  } else {
    for (size_t i = 0; i < count; ++i) {
      int16_t v;
      // Copied rather than read through a cast pointer, since bytes need not be aligned for
      // int16_t.
      std::memcpy(&v, bytes + 2 * i, 2);
      // -32768 becomes -1 and 32767 about 0.99997.
      interleaved[i] = static_cast<float>(v) / 32768.0f;
    }
  }
  MixToMono(interleaved.data(), frames, channels, mono);
}

}  // namespace rerez::tool
