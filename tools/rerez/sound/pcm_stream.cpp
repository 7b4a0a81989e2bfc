// pcm_stream.cpp: poll, read, decode whole frames, keep the rest.
#include "tools/rerez/sound/pcm_stream.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/rerez/common/tool_error.h"

namespace rerez::tool {
namespace {

// about 5 ms of 48 kHz stereo floats: reads return what has arrived, so this bounds, not sets, them
constexpr size_t kChunkBytes = 2048;

}  // namespace

PcmStream::PcmStream(int fd, PcmLayout layout)
    : fd_(fd), layout_(layout), frameBytes_(BytesPerSample(layout.format) * layout.channels),
      bytes_(kChunkBytes + static_cast<size_t>(frameBytes_)) {}

bool PcmStream::Read(std::vector<float>& mono, StopSignals& stop) {
  for (;;) {
    pollfd p[2] = {{fd_, POLLIN, 0}, {stop.fd(), POLLIN, 0}};
    if (poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw ToolError(std::string("standard input: ") + std::strerror(errno));
    }
    if (stop.Raised()) return false;
    const ssize_t got = read(fd_, bytes_.data() + held_, bytes_.size() - held_);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      throw ToolError(std::string("standard input: ") + std::strerror(errno));
    }
    if (got == 0) return false;  // the end; a partial frame in held_ is dropped
    const size_t have = held_ + static_cast<size_t>(got);
    const size_t frames = have / static_cast<size_t>(frameBytes_);
    DecodePcm(bytes_.data(), static_cast<int64_t>(frames), layout_.channels, layout_.format, interleaved_, mono);
    held_ = have - frames * static_cast<size_t>(frameBytes_);
    std::memmove(bytes_.data(), bytes_.data() + frames * static_cast<size_t>(frameBytes_), held_);
    if (frames > 0) return true;
  }
}

}  // namespace rerez::tool
