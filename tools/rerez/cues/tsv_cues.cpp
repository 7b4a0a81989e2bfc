// tsv_cues.cpp: cues as lines of seconds and shape.
#include <ostream>

#include "tools/rerez/common/text_cells.h"
#include "tools/rerez/cues/cue_writers.h"

namespace rerez::tool {

void WriteCuesTsv(const CueTrack& track, std::ostream& out) {
  for (const MouthCue& c : track.cues) out << FixedText(c.start, 2) << '\t' << track.ShapeName(c) << '\n';
  out << FixedText(track.End(), 2) << '\t' << track.shapes[static_cast<size_t>(track.rest)] << '\n';
}

}  // namespace rerez::tool
