// timeline_reader.h: a timeline's JSON form read back (what WriteTimelineJson writes).
#pragma once

#include <string>

#include "tools/rerez/lipsync/timeline.h"

namespace rerez::tool {

// Reads the frames' time, volume, voiced flag, best phoneme and scores, the phoneme names, the
// source, its sample rate and the frame rate; fields it does not use are let be, so a timeline
// with more in it still reads. Another format or version, a CSV timeline and a malformed field are
// ToolErrors naming the file ("FILE:LINE: field PATH: ..." for a field).
Timeline ReadTimelineJson(const std::string& path);

}  // namespace rerez::tool
