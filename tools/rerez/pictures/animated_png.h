// animated_png.h: frames written as one animated PNG (APNG), streamed as they come.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "tools/rerez/pictures/png_chunks.h"

namespace rerez::tool {

// Each frame is a whole PNG file of the same size and kind (as cairo writes them); its image data
// is moved into the animation's frame chunks. Every frame shows for frameSeconds, the animation
// loops. Viewers that know no animation show the first frame. A frame of another size or kind,
// or a count of frames other than announced, is a ToolError naming what.
class AnimatedPngWriter {
 public:
  AnimatedPngWriter(std::ostream& out, std::string what, int32_t frames, double frameSeconds);
  void AddFrame(const std::string& png);
  // texts: iTXt chunks (PngText), written after the frames
  void Finish(const std::vector<PngChunk>& texts = {});

 private:
  std::ostream& out_;
  std::string what_;
  int32_t frames_, added_ = 0;
  uint16_t delayNum_, delayDen_;
  std::string header_;  // the first frame's IHDR data
  uint32_t sequence_ = 0;
};

// the frame delay as a fraction of 16-bit parts: 1/n when seconds is close to that, else
// thousandths
void FrameDelay(double seconds, uint16_t& numerator, uint16_t& denominator);

}  // namespace rerez::tool
