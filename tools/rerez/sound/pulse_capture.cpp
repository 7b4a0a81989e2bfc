// pulse_capture.cpp: pa_simple_new, then one blocking pa_simple_read per period.
#include "tools/rerez/sound/pulse_capture.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <cmath>

#include "tools/rerez/common/tool_error.h"

namespace rerez::tool {

// Opens a recording stream in the constructor and sizes one byte buffer to a period, so that each
// Read blocks until that much sound has come and then decodes it to mono with DecodePcm.
// Construction either leaves an open stream or throws, so Read needs no check of its own. The
// stream belongs to this object and is freed with it.
PulseCapture::PulseCapture(const std::string& device, int32_t sampleRate, int32_t channels, double periodSeconds)
    : name_(device.empty() ? "the default device" : "'" + device + "'"), channels_(channels) {
  pa_sample_spec sampleFormat{};
  sampleFormat.format = PA_SAMPLE_FLOAT32LE;
  sampleFormat.rate = static_cast<uint32_t>(sampleRate);
  sampleFormat.channels = static_cast<uint8_t>(channels);
  // Rounded to whole frames, as a read must not split one: 0.01 s of stereo at 48000 Hz is 480 * 2
  // * 4 = 3840 bytes. The minimum of one frame keeps a tiny period from giving an empty buffer.
  const size_t periodBytes =
      static_cast<size_t>(std::max(1.0, std::round(periodSeconds * sampleRate))) * static_cast<size_t>(channels) * sizeof(float);
  // fragsize asks the server to hand over a period at a time rather than its default of 2 s
  pa_buffer_attr attributes{};
  // The value -1 leaves this limit to the server.
  attributes.maxlength = static_cast<uint32_t>(-1);
  attributes.fragsize = static_cast<uint32_t>(periodBytes);
  int error = 0;
  stream_ = pa_simple_new(nullptr, "rerez", PA_STREAM_RECORD, device.empty() ? nullptr : device.c_str(), "lip-sync", &sampleFormat,
                          nullptr, &attributes, &error);
  if (stream_ == nullptr) {
    if (error == PA_ERR_NOENTITY)
      throw ToolError("no capture device " + name_ + " (rerez live --list-devices lists them)");
    if (error == PA_ERR_BUSY) throw ToolError("the device " + name_ + " is busy");
    throw ToolError("cannot open " + name_ + ": " + pa_strerror(error));
  }
  bytes_.resize(periodBytes);
}

PulseCapture::~PulseCapture() {
  if (stream_ != nullptr) pa_simple_free(stream_);
}

void PulseCapture::Read(std::vector<float>& mono) {
  int error = 0;
  // Throws before decoding, so mono keeps what it had.
  if (pa_simple_read(stream_, bytes_.data(), bytes_.size(), &error) < 0)
    throw DeviceLost("lost " + name_ + ": " + pa_strerror(error));
  DecodePcm(bytes_.data(), static_cast<int64_t>(bytes_.size() / (sizeof(float) * static_cast<size_t>(channels_))), channels_,
            PcmFormat::F32le, interleaved_, mono);
}

}  // namespace rerez::tool
