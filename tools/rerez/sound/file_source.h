// file_source.h: a sound file handed on in chunks, in real time or as fast as it goes.
#pragma once

#include <string>

#include "tools/rerez/sound/audio_input.h"
#include "tools/rerez/sound/sample_source.h"

namespace rerez::tool {

class FileSource : public SampleSource {
 public:
  // reads the file as ReadMonoAudio does (the same errors)
  FileSource(const std::string& path, bool realtime);
  int32_t sampleRate() const override { return audio_.sampleRate; }
  bool Read(std::vector<float>& mono, StopSignals& stop) override;

 private:
  MonoAudio audio_;
  bool realtime_;
  RealtimePacer pacer_;
  size_t next_ = 0;
};

}  // namespace rerez::tool
