// live_output.h: what happens to each live frame once it is analysed: the values that drive a
// face, and the outputs (JSON lines, OSC, VMC, the meter).
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tools/rerez/lipsync/timeline.h"
#include "tools/rerez/sound/json_lines_writer.h"
#include "tools/rerez/sound/level_meter.h"
#include "tools/rerez/sound/osc_sender.h"
#include "tools/rerez/sound/value_follower.h"
#include "tools/rerez/sound/vmc_sender.h"

namespace rerez::tool {

struct LiveOutputOptions {
  double smooth = 0;            // --smooth: time constant of the follower, seconds
  bool scaleByVolume = false;   // --scale-by-volume: scores times the frame's level
  bool json = true;
  bool mfcc = false;
};

class LiveOutput {
 public:
  // osc and vmc may be null
  LiveOutput(const LiveOutputOptions& options, double frameRate, std::vector<std::string> phonemes,
             std::unique_ptr<OscSender> osc, std::unique_ptr<VmcSender> vmc);
  // After a run of frames, however it ended, the receivers get one more with every value and the
  // volume at 0, so that a face closes its mouth rather than keep the last frame's.
  ~LiveOutput();
  LiveOutput(const LiveOutput&) = delete;
  LiveOutput& operator=(const LiveOutput&) = delete;

  // Shapes the frame's scores (scaled by its level, then smoothed) and sends it to every output;
  // newestSample is when its newest sample entered the program.
  void Emit(TimelineFrame& frame, float level, std::chrono::steady_clock::time_point newestSample);

  int64_t frames() const { return frames_; }

 private:
  LiveOutputOptions options_;
  std::vector<std::string> phonemes_;
  ValueFollower follower_;
  std::unique_ptr<JsonLinesWriter> json_;
  std::unique_ptr<OscSender> osc_;
  std::unique_ptr<VmcSender> vmc_;
  LevelMeter meter_;
  std::vector<float> values_;
  int64_t frames_ = 0;
};

}  // namespace rerez::tool
