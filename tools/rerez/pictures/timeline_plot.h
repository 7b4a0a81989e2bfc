// timeline_plot.h: a lip-sync timeline as a plot a person reads at a glance.
#pragma once

#include <string>
#include <vector>

#include "tools/rerez/lipsync/timeline.h"
#include "tools/rerez/pictures/mouth_track.h"
#include "tools/rerez/sound/audio_input.h"

namespace rerez::tool {

// Rows of at most kPlotRowSeconds (a line shorter than kPlotOneRowSeconds takes one row of its own
// length): the mouth cues (when given) and the best phoneme labelled along the top, the waveform (when audio is given) with the
// volume envelope, the phoneme scores as stacked coloured bands, a time axis in seconds, and the
// unvoiced stretches shaded across them; a legend names every phoneme. PNG or SVG by the extension.
constexpr double kPlotRowSeconds = 10;
constexpr double kPlotOneRowSeconds = 12;
void DrawTimelinePlot(const Timeline& timeline, const MonoAudio* audio, const std::vector<TrackSegment>* cues,
                      const std::string& path);

}  // namespace rerez::tool
