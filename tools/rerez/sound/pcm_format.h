// pcm_format.h: raw PCM as programs pipe it (sox -t raw, ffmpeg -f s16le, a speech synthesiser).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rerez::tool {

enum class PcmFormat { S16le, F32le };

// "s16le" or "f32le"; UsageError for any other name
PcmFormat PcmFormatFromName(const std::string& name);
int32_t BytesPerSample(PcmFormat format);

// Appends the mono mix of `frames` interleaved frames of `channels` samples each, full scale = 1
// (16-bit values over 32768, as libsndfile reads them); interleaved is scratch space.
void DecodePcm(const uint8_t* bytes, int64_t frames, int32_t channels, PcmFormat format, std::vector<float>& interleaved,
               std::vector<float>& mono);

}  // namespace rerez::tool
