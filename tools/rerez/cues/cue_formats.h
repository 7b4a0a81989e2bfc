// cue_formats.h: the formats of --cues, by name.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "tools/rerez/cues/cue_track.h"

namespace rerez::tool {

struct CueFormat {
  const char* name;    // as --cues takes it
  const char* suffix;  // of the file written beside the input: NAME + suffix
  void (*write)(const CueTrack& track, std::ostream& out);
};

// tsv, json, xml, dat, csv
const std::vector<CueFormat>& CueFormats();
// UsageError naming the value when no format has that name
const CueFormat& CueFormatNamed(const std::string& name);

}  // namespace rerez::tool
