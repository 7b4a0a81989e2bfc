// blend_weights_csv.cpp: per-frame blend weights of every shape as CSV.
#include <ostream>

#include "tools/rerez/common/text_cells.h"
#include "tools/rerez/cues/cue_writers.h"

namespace rerez::tool {

// Writes a header of "time" and the shape names, then one row per grid frame: its start time k /
// fps and its weights in header order. A track without cues yields the header alone.
void WriteBlendWeightsCsv(const CueTrack& track, std::ostream& out) {
  out << "time";
  for (const std::string& shape : track.shapes) out << ',' << CsvCell(shape);
  out << '\n';
  const std::vector<std::vector<float>> rows = BlendWeights(track);
  for (size_t k = 0; k < rows.size(); ++k) {
    out << FixedText(static_cast<double>(k) / track.fps, 4);
    for (float w : rows[k]) out << ',' << FixedText(w, 4);
    out << '\n';
  }
}

}  // namespace rerez::tool
