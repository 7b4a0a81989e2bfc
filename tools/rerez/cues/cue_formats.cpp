// cue_formats.cpp: format names, file names and writers.
#include "tools/rerez/cues/cue_formats.h"

#include "tools/rerez/common/tool_error.h"
#include "tools/rerez/cues/cue_writers.h"

namespace rerez::tool {

// Keeps one table that ties each format name to its file suffix and writer, and finds entries by
// exact, case-sensitive name. The table is a function static built on the first call, so
// references and pointers into it stay valid between calls.
const std::vector<CueFormat>& CueFormats() {
  static const std::vector<CueFormat> formats = {
      {"tsv", ".cues.tsv", WriteCuesTsv},        {"json", ".cues.json", WriteCuesJson},
      {"xml", ".cues.xml", WriteCuesXml},        {"dat", ".cues.dat", WriteCuesDat},
      {"csv", ".weights.csv", WriteBlendWeightsCsv}};
  return formats;
}

const CueFormat& CueFormatNamed(const std::string& name) {
  std::string known;
  for (const CueFormat& f : CueFormats()) {
    if (name == f.name) return f;
    known += (known.empty() ? "" : ", ") + std::string(f.name);
  }
  throw UsageError("--cues '" + name + "': unknown format; expected one of " + known);
}

}  // namespace rerez::tool
