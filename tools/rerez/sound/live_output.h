// live_output.h: what happens to each live frame once the job has run: voicing, the values that
// drive a face, and the outputs (JSON lines, OSC, the meter).
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tools/rerez/lipsync/timeline.h"
#include "tools/rerez/sound/json_lines_writer.h"
#include "tools/rerez/sound/level_meter.h"
#include "tools/rerez/sound/osc_sender.h"
#include "tools/rerez/sound/running_voicing.h"
#include "tools/rerez/sound/value_follower.h"

namespace rerez::tool {

struct LiveOutputOptions {
  double voicedLevel = 0.3;
  double voicedFloor = 0.005;   // --voiced-floor: volume below which nothing is voiced
  double loudnessWindow = 4.0;  // --loudness-window: seconds of the running loudest frame
  double smooth = 0;            // --smooth: time constant of the follower, seconds
  bool scaleByVolume = false;   // --scale-by-volume: scores times the frame's level
  bool json = true;
  bool mfcc = false;
};

class LiveOutput {
 public:
  // osc may be null
  LiveOutput(const LiveOutputOptions& options, double frameRate, std::vector<std::string> phonemes,
             std::unique_ptr<OscSender> osc);

  // Marks the frame voiced or not, shapes its scores (scaled by its level, then smoothed) and
  // sends it to every output; newestSample is when its newest sample entered the program.
  void Emit(TimelineFrame& frame, std::chrono::steady_clock::time_point newestSample);

  int64_t frames() const { return frames_; }

 private:
  LiveOutputOptions options_;
  std::vector<std::string> phonemes_;
  RunningVoicing voicing_;
  ValueFollower follower_;
  std::unique_ptr<JsonLinesWriter> json_;
  std::unique_ptr<OscSender> osc_;
  LevelMeter meter_;
  std::vector<float> values_;
  int64_t frames_ = 0;
};

}  // namespace rerez::tool
