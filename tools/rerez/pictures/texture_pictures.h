// texture_pictures.h: a timeline drawn by the library's texture jobs, as an engine draws it.
#pragma once

#include <cstdint>
#include <string>

#include "host/host.h"
#include "tools/rerez/lipsync/timeline.h"

namespace rerez::tool {

// PhonemeStripTextureJob: one column per frame, the scores as weights, the volume relative to the
// loudest frame as the level; WriteHeatmap: HeatmapTextureJob, one column per frame and one row per
// coefficient (coefficient 1 at the top), between the smallest and largest finite coefficient.
void WriteStrip(host::Host& host, host::Build build, const Timeline& timeline, int32_t height, float blendRate,
                const std::string& path);
void WriteHeatmap(host::Host& host, host::Build build, const Timeline& timeline, int32_t rowHeight,
                  const std::string& path);

}  // namespace rerez::tool
