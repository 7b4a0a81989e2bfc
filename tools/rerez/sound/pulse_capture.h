// pulse_capture.h: a capture device of the sound server, through PulseAudio's simple API.
//
// PulseAudio's protocol is what Debian's desktops speak (PipeWire serves it too), its sources
// include the monitor of every output (what a speech synthesiser is playing), and the server
// converts any device to the rate and channels asked for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/rerez/sound/pcm_format.h"

struct pa_simple;

namespace rerez::tool {

// The device was lost while capturing (the server went away, the device was unplugged).
class DeviceLost : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CaptureDevice {
  std::string name;         // what --device takes
  std::string description;  // what the server calls it
  bool isDefault = false;
};

// The server's sources; a server that cannot be reached is a ToolError.
std::vector<CaptureDevice> ListCaptureDevices();

class PulseCapture {
 public:
  // Opens the device (empty: the server's default source) as 32-bit floats of this rate and
  // channel count, delivered in periods of about periodSeconds. A server that cannot be reached
  // or a device that does not exist or is busy is a ToolError of one line.
  PulseCapture(const std::string& device, int32_t sampleRate, int32_t channels, double periodSeconds);
  ~PulseCapture();
  PulseCapture(const PulseCapture&) = delete;
  PulseCapture& operator=(const PulseCapture&) = delete;

  // Waits for the next period and appends it as mono samples; DeviceLost when it cannot.
  void Read(std::vector<float>& mono);

  const std::string& name() const { return name_; }

 private:
  std::string name_;  // the device as the user named it, or "the default device"
  int32_t channels_;
  pa_simple* stream_ = nullptr;
  std::vector<uint8_t> bytes_;
  std::vector<float> interleaved_;
};

}  // namespace rerez::tool
