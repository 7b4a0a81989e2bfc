// pcm_stream.h: raw PCM read from a descriptor (standard input) as it arrives.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/rerez/sound/pcm_format.h"
#include "tools/rerez/sound/sample_source.h"

namespace rerez::tool {

struct PcmLayout {
  PcmFormat format = PcmFormat::S16le;
  int32_t sampleRate = 48000;
  int32_t channels = 1;
};

// Reads whatever has arrived, up to a chunk, and hands it on as mono samples; a frame split
// between two reads waits for its rest. At the end of the stream a partial frame is dropped.
class PcmStream : public SampleSource {
 public:
  PcmStream(int fd, PcmLayout layout);
  int32_t sampleRate() const override { return layout_.sampleRate; }

  // Waits for input or a stop signal and appends what came as mono samples. False at the end of
  // the stream or on a signal (stop.Raised() tells which); a read error is a ToolError.
  bool Read(std::vector<float>& mono, StopSignals& stop) override;

  const PcmLayout& layout() const { return layout_; }

 private:
  int fd_;
  PcmLayout layout_;
  int32_t frameBytes_;
  std::vector<uint8_t> bytes_;  // a chunk, with a partial frame of the last read at its start
  size_t held_ = 0;             // bytes of that partial frame
  std::vector<float> interleaved_;
};

}  // namespace rerez::tool
