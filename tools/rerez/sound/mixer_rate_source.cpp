// mixer_rate_source.cpp: libsoxr's streaming resampler between a source and the ring.
#include "tools/rerez/sound/mixer_rate_source.h"

#include <cmath>

#include "tools/rerez/sound/mixer_filter.h"
#include "tools/rerez/sound/mixer_rate.h"

namespace rerez::tool {

// Pulls chunks from another source and passes them on at the mixer's rate through one libsoxr
// stream, whose filter state carries over from chunk to chunk. When the inner source ends without
// a stop signal, one more Read drains what the filter still holds.
MixerRateSource::MixerRateSource(std::unique_ptr<SampleSource> source, int32_t analysisRate)
    : source_(std::move(source)), rate_(MixerRate(source_->sampleRate(), analysisRate)) {
  const soxr_io_spec_t io = MixerIoSpec();
  const soxr_quality_spec_t quality = MixerQualitySpec();
  soxr_error_t error = nullptr;
  resampler_ = soxr_create(source_->sampleRate(), rate_, 1, &error, &io, &quality, nullptr);
  // Freed before the check throws, because the destructor does not run for an object whose
  // constructor failed.
  if (error != nullptr) soxr_delete(resampler_);
  CheckResampling(error, source_->sampleRate(), rate_);
}

MixerRateSource::~MixerRateSource() { soxr_delete(resampler_); }

void MixerRateSource::Resample(const float* samples, size_t count, std::vector<float>& mono) {
  const double ratio = static_cast<double>(rate_) / source_->sampleRate();
  // room for this input's share and what the filter may still hold
  out_.resize(static_cast<size_t>(std::ceil(static_cast<double>(count) * ratio)) + 4096);
  // A full output buffer may mean that more is waiting, so the loop ends only when the input is
  // used up and the last call left room.
  for (;;) {
    size_t used = 0, done = 0;
    const soxr_error_t error = soxr_process(resampler_, samples, count, &used, out_.data(), out_.size(), &done);
    if (error != nullptr) throw ToolError(std::string("cannot resample the stream: ") + error);
    mono.insert(mono.end(), out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(done));
    if (samples != nullptr) {
      samples += used;
      count -= used;
      if (count == 0 && done < out_.size()) return;
    } else if (done < out_.size()) {
      return;  // drained
    }
  }
}

bool MixerRateSource::Read(std::vector<float>& mono, StopSignals& stop) {
  if (ended_) return false;
  in_.clear();
  if (source_->Read(in_, stop)) {
    // a null input would be taken for the end of the stream
    if (!in_.empty()) Resample(in_.data(), in_.size(), mono);
    // True even if mono got nothing, as the filter may hold back a short input.
    return true;
  }
  // Set before draining, so that the next Read returns false and the filter is drained just once.
  ended_ = true;
  if (stop.Raised()) return false;
  Resample(nullptr, 0, mono);
  return true;
}

}  // namespace rerez::tool
