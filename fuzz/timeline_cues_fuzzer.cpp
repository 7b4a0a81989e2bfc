// timeline_cues_fuzzer.cpp: any bytes as a timeline file; one that reads is turned into cues through
// each built-in mouth-shape mapping and written in every timeline and cue format.
#include <cstdint>
#include <sstream>

#include "fuzz/fuzz_input.h"
#include "tools/rerez/cues/cue_builder.h"
#include "tools/rerez/cues/cue_writers.h"
#include "tools/rerez/cues/timeline_reader.h"
#include "tools/rerez/cues/timeline_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rerez::tool::Timeline timeline;
  try {
    const rerez::fuzz::InputFile file(data, size);
    timeline = rerez::tool::ReadTimelineJson(file.path());
  } catch (const std::exception&) {
    return 0;
  }
  std::ostringstream out;
  rerez::tool::WriteTimelineJson(timeline, true, out);
  rerez::tool::WriteTimelineCsv(timeline, true, out);
  // Cues take memory and time in proportion to the timeline's length: a timeline of a day makes
  // millions of grid frames, seconds of work and a gigabyte under the sanitizers for each mapping,
  // and the longest the tool takes would pass the fuzzer's limits. The rules are the same at any
  // length, so they are fuzzed on timelines of up to an hour.
  if (!timeline.frames.empty() && !(timeline.frames.back().time <= 3600)) return 0;
  for (const std::string& name : rerez::tool::BuiltInMappingNames()) {
    try {
      const rerez::tool::CueTrack track =
          rerez::tool::BuildCueTrack(timeline, rerez::tool::BuiltInMapping(name), rerez::tool::CueRules{});
      rerez::tool::WriteCuesTsv(track, out);
      rerez::tool::WriteCuesJson(track, out);
      rerez::tool::WriteCuesXml(track, out);
      rerez::tool::WriteCuesDat(track, out);
      rerez::tool::WriteBlendWeightsCsv(track, out);
    } catch (const std::exception&) {
    }
  }
  return 0;
}
