// file_source.cpp: the chunks of a file and their pace.
#include "tools/rerez/sound/file_source.h"

#include <algorithm>

namespace rerez::tool {

FileSource::FileSource(const std::string& path, bool realtime)
    : audio_(ReadMonoAudio(path)), realtime_(realtime), pacer_(audio_.sampleRate) {}

bool FileSource::Read(std::vector<float>& mono, StopSignals& stop) {
  if (next_ >= audio_.samples.size()) return false;
  // in real time, 5 ms at a time, as a sound card's period; otherwise as much as a pipe holds
  const size_t chunk = realtime_ ? std::max<size_t>(1, static_cast<size_t>(audio_.sampleRate) / 200) : 16384;
  const size_t end = std::min(audio_.samples.size(), next_ + chunk);
  if (realtime_ ? !pacer_.WaitFor(static_cast<int64_t>(end), stop) : stop.Raised()) return false;
  mono.insert(mono.end(), audio_.samples.begin() + static_cast<std::ptrdiff_t>(next_),
              audio_.samples.begin() + static_cast<std::ptrdiff_t>(end));
  next_ = end;
  return true;
}

}  // namespace rerez::tool
