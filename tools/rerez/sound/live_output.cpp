// live_output.cpp: one frame through voicing, shaping and the outputs.
#include "tools/rerez/sound/live_output.h"

namespace rerez::tool {

// Shapes the scores of each analysed frame and passes them to the outputs that are switched on, a
// null pointer marking one that is off. Emit counts the frames, and the destructor uses that count
// to decide whether the receivers need a closing frame.
LiveOutput::LiveOutput(const LiveOutputOptions& options, double frameRate, std::vector<std::string> phonemes,
                       std::unique_ptr<OscSender> osc, std::unique_ptr<VmcSender> vmc)
    : options_(options), phonemes_(std::move(phonemes)),
      follower_(options.smooth, 1.0 / frameRate), osc_(std::move(osc)), vmc_(std::move(vmc)) {
  // Reads the member phonemes_, as the parameter has been moved from by now.
  if (options.json) json_ = std::make_unique<JsonLinesWriter>(stdout, phonemes_, options.mfcc);
}

LiveOutput::~LiveOutput() {
  if (frames_ == 0) return;
  const std::vector<float> closed(phonemes_.size(), 0.0f);
  if (osc_) osc_->Send(closed, 0.0f);
  if (vmc_) vmc_->Send(closed);
}

void LiveOutput::Emit(TimelineFrame& frame, float level, std::chrono::steady_clock::time_point newestSample) {
  values_ = frame.scores;
  if (options_.scaleByVolume)
    for (float& v : values_) v *= level;
  // With scaling, a score of 0.8 at level 0.5 enters the follower as 0.4; with neither option the
  // scores go out untouched.
  if (options_.smooth > 0 || options_.scaleByVolume) frame.scores = follower_.Follow(values_);
  if (json_) json_->Write(frame);
  if (osc_) osc_->Send(frame.scores, frame.volume);
  if (vmc_) vmc_->Send(frame.scores);
  ++frames_;
  if (meter_.shown()) {
    const double latency = std::chrono::duration<double>(std::chrono::steady_clock::now() - newestSample).count();
    // A negative index means no phoneme and must not be used to look up a name or score.
    const bool named = frame.phoneme >= 0;
    meter_.Update(frame.volume, frame.voiced, named ? phonemes_[static_cast<size_t>(frame.phoneme)] : std::string(),
                  named ? frame.scores[static_cast<size_t>(frame.phoneme)] : 0.0f, latency);
  }
}

}  // namespace rerez::tool
