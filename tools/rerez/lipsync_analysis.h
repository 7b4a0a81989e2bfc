// lipsync_analysis.h: a sound replayed through the analysis job frame by frame, and its pictures.
#pragma once

#include <string>
#include <vector>

#include "host/host.h"
#include "tools/rerez/audio_input.h"
#include "tools/rerez/profile_file.h"
#include "tools/rerez/timeline_writer.h"

namespace rerez::tool {

// A frame is voiced when its coefficients are finite and its volume reaches voicedLevel times the
// loudest frame of the file (and is above the noise floor of 16-bit audio).
inline constexpr double kDefaultVoicedLevel = 0.3;

struct AnalysisRequest {
  AnalysisSettings settings;
  const Profile* profile = nullptr;  // null: coefficients only, no scores
  double voicedLevel = kDefaultVoicedLevel;
  host::Build build = host::Build::Dispatch;
};

// Replays audio through a ring of settings.ringSize samples, one LipSyncJob per frame on host's
// job system (which must not be running a task already: give each worker its own Host).
Timeline AnalyseAudio(host::Host& host, const MonoAudio& audio, const std::string& source, const AnalysisRequest& request);

// sets TimelineFrame::voiced from the volumes and coefficients of all frames
void MarkVoiced(std::vector<TimelineFrame>& frames, double voicedLevel);

// PhonemeStripTextureJob: one column per frame, the scores as weights, the volume relative to the
// loudest frame as the level; WriteHeatmap: HeatmapTextureJob, one column per frame and one row per
// coefficient (coefficient 1 at the top), between the smallest and largest finite coefficient.
void WriteStrip(host::Host& host, host::Build build, const Timeline& timeline, int32_t height, float blendRate,
                const std::string& path);
void WriteHeatmap(host::Host& host, host::Build build, const Timeline& timeline, int32_t rowHeight,
                  const std::string& path);

}  // namespace rerez::tool
