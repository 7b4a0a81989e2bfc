// page_encoding.cpp: a RIFF WAVE file in memory, base64, escapes.
#include "tools/rerez/pictures/page_encoding.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace rerez::tool {
namespace {

// Turns sound and text into forms a page can hold inline. WavDataUrl builds a whole WAVE file in a
// string, writing its numbers low byte first through Append, and passes it to Base64. The two text
// functions each make a single pass, so what they insert is not escaped again.
void Append(std::string& out, uint32_t value, int bytes) {
  for (int k = 0; k < bytes; ++k) out.push_back(static_cast<char>(value >> (8 * k) & 0xFF));
}

}  // namespace

std::string WavDataUrl(const MonoAudio& audio) {
  const uint32_t dataBytes = static_cast<uint32_t>(audio.samples.size() * 2);
  std::string wav = "RIFF";
  // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the format chunk and 8
  // for the data header make 36, so 100 samples give 236.
  Append(wav, 36 + dataBytes, 4);
  wav += "WAVEfmt ";
  Append(wav, 16, 4);
  Append(wav, 1, 2);  // PCM
  Append(wav, 1, 2);  // mono
  Append(wav, static_cast<uint32_t>(audio.sampleRate), 4);
  // Bytes per second, at two bytes a sample; the next two fields are bytes per sample frame and
  // bits per sample.
  Append(wav, static_cast<uint32_t>(audio.sampleRate) * 2, 4);
  Append(wav, 2, 2);
  Append(wav, 16, 2);
  wav += "data";
  Append(wav, dataBytes, 4);
  wav.reserve(wav.size() + dataBytes);
  for (float s : audio.samples) {
    // NaN and infinities become silence, as clamp would let NaN through to lround.
    const float clipped = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
    // Passing through int16_t gives two's complement: -1 becomes -32767, stored as the bytes 01
    // 80.
    Append(wav, static_cast<uint32_t>(static_cast<int16_t>(std::lround(clipped * 32767.0f))) & 0xFFFF, 2);
  }
  return "data:audio/wav;base64," + Base64(wav);
}

std::string Base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    uint32_t v = 0;
    for (size_t k = 0; k < 3; ++k) v = v << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    // n input bytes fill n + 1 digits and "=" pads the rest: "M" becomes "TQ==".
    for (size_t k = 0; k < 4; ++k) out.push_back(k <= n ? kDigits[v >> (18 - 6 * k) & 63] : '=');
  }
  return out;
}

std::string HtmlText(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string ScriptSafeJson(const std::string& json) {
  std::string out;
  out.reserve(json.size());
  for (size_t i = 0; i < json.size(); ++i) {
    // Only the "<" is replaced here and the slash follows on the next turn. JSON reads "\/" as
    // "/", so the parsed value stays the same.
    if (json[i] == '<' && i + 1 < json.size() && json[i + 1] == '/') out += "<\\";
    else out += json[i];
  }
  return out;
}

}  // namespace rerez::tool
