// json_cues.cpp: cues as a JSON document of metadata and mouth cues.
#include <nlohmann/json.hpp>

#include <ostream>

#include "tools/rerez/common/text_cells.h"
#include "tools/rerez/cues/cue_writers.h"

namespace rerez::tool {
namespace {

// a JSON string in ASCII: other characters as \u escapes, bytes that are not UTF-8 replaced
std::string AsciiString(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void WriteCuesJson(const CueTrack& track, std::ostream& out) {
  // written by hand: seconds keep exactly two decimals
  out << "{\n  \"metadata\": {\n    \"soundFile\": " << AsciiString(track.source) << ",\n    \"duration\": "
      << FixedText(track.duration, 2) << ",\n    \"fps\": " << FloatText(static_cast<float>(track.fps)) << ",\n    \"shapes\": [";
  for (size_t s = 0; s < track.shapes.size(); ++s) out << (s ? ", " : "") << AsciiString(track.shapes[s]);
  out << "]\n  },\n  \"mouthCues\": [";
  for (size_t i = 0; i < track.cues.size(); ++i) {
    const MouthCue& c = track.cues[i];
    out << (i ? ",\n" : "\n") << "    {\"start\": " << FixedText(c.start, 2) << ", \"end\": " << FixedText(c.end, 2)
        << ", \"value\": " << AsciiString(track.ShapeName(c)) << "}";
  }
  out << "\n  ]\n}\n";
}

}  // namespace rerez::tool
