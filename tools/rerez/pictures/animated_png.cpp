// animated_png.cpp: acTL, then per frame an fcTL and its data (IDAT for the first, fdAT after).
#include "tools/rerez/pictures/animated_png.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "tools/rerez/common/tool_error.h"

namespace rerez::tool {
namespace {

// Writes an animated PNG piece by piece from complete single-image PNGs. The constructor fixes the
// frame count and delay, AddFrame splits each image into chunks and writes them out again behind a
// control chunk, and Finish adds the texts and the end. The first frame's header, the number of
// frames added and the running sequence number are kept between calls, so frames must be added in
// playing order and Finish called last. Numbers are written highest byte first, as PNG wants them.
void Append(std::string& s, uint32_t v, int bytes) {
  for (int k = bytes - 1; k >= 0; --k) s.push_back(static_cast<char>(v >> (8 * k) & 0xFF));
}

}  // namespace

void FrameDelay(double seconds, uint16_t& numerator, uint16_t& denominator) {
  const double perSecond = 1.0 / seconds;
  // A thirtieth of a second becomes exactly 1/30, where milliseconds would give 33/1000; 0.3
  // seconds is no whole rate and becomes 300/1000.
  if (std::fabs(perSecond - std::round(perSecond)) < 1e-6 * perSecond && std::round(perSecond) <= 65535) {
    numerator = 1, denominator = static_cast<uint16_t>(std::round(perSecond));
    return;
  }
  numerator = static_cast<uint16_t>(std::clamp(std::round(seconds * 1000), 1.0, 65535.0));
  denominator = 1000;
}

AnimatedPngWriter::AnimatedPngWriter(std::ostream& out, std::string what, int32_t frames, double frameSeconds)
    : out_(out), what_(std::move(what)), frames_(frames) {
  FrameDelay(frameSeconds, delayNum_, delayDen_);
}

void AnimatedPngWriter::AddFrame(const std::string& png) {
  const std::vector<PngChunk> chunks = SplitPng(png, what_);
  if (chunks.empty() || chunks[0].type != "IHDR") throw ToolError("'" + what_ + "': a frame without its header");
  if (added_ == 0) {
    header_ = chunks[0].data;
    out_ << JoinPng({chunks[0]});
    std::string control;
    // The count is written before the frames exist, so AddFrame and Finish hold the caller to it.
    Append(control, static_cast<uint32_t>(frames_), 4);
    Append(control, 0, 4);  // loop for ever
    out_ << PngChunkBytes({"acTL", control});
  } else if (chunks[0].data != header_) {
    throw ToolError("'" + what_ + "': frame " + std::to_string(added_) + " differs from the first in size or kind");
  }
  if (added_ >= frames_) throw ToolError("'" + what_ + "': more frames than announced");
  std::string frame;
  // fcTL and fdAT share one counter: with one IDAT per image, the first frame takes 0 and the
  // second 1 and 2.
  Append(frame, sequence_++, 4);
  frame += header_.substr(0, 8);  // width and height
  Append(frame, 0, 4);            // x and y offsets
  Append(frame, 0, 4);
  Append(frame, delayNum_, 2);
  Append(frame, delayDen_, 2);
  frame.push_back(0);  // dispose: none
  frame.push_back(0);  // blend: source (every frame is whole)
  out_ << PngChunkBytes({"fcTL", frame});
  for (const PngChunk& c : chunks) {
    // Passing on an image's own IEND would end the file early.
    if (c.type != "IDAT") continue;
    if (added_ == 0) {
      out_ << PngChunkBytes(c);
    } else {
      std::string data;
      Append(data, sequence_++, 4);
      out_ << PngChunkBytes({"fdAT", data + c.data});
    }
  }
  ++added_;
}

void AnimatedPngWriter::Finish(const std::vector<PngChunk>& texts) {
  if (added_ != frames_)
    throw ToolError("'" + what_ + "': " + std::to_string(added_) + " frames, not the " + std::to_string(frames_) + " announced");
  for (const PngChunk& t : texts) out_ << PngChunkBytes(t);
  out_ << PngChunkBytes({"IEND", ""});
}

}  // namespace rerez::tool
