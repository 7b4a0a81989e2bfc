// dat_cues.cpp: cues as the frame-numbered switch file of cut-out animation tools.
#include <cmath>
#include <ostream>

#include "tools/rerez/cues/cue_writers.h"

namespace rerez::tool {
namespace {

// the first line switch-file importers look for
constexpr const char* kSwitchHeader = "MohoSwitch1";

// frames are counted from 1 in the switch file
int64_t SwitchFrame(double seconds, double fps) { return std::llround(seconds * fps) + 1; }

}  // namespace

void WriteCuesDat(const CueTrack& track, std::ostream& out) {
  out << kSwitchHeader << '\n';
  for (const MouthCue& c : track.cues) out << SwitchFrame(c.start, track.fps) << ' ' << track.ShapeName(c) << '\n';
  out << SwitchFrame(track.End(), track.fps) << ' ' << track.shapes[static_cast<size_t>(track.rest)] << '\n';
}

}  // namespace rerez::tool
