// cue_track.h: mouth cues, the shapes a rig shows over a line of dialogue, one cue per shape held.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rerez::tool {

// one shape held from start to end (seconds, on the track's frame grid)
struct MouthCue {
  double start = 0;
  double end = 0;
  int32_t shape = 0;  // index into CueTrack::shapes
};

// The cues of one sound file. They follow each other without a gap from 0 to the end of the last
// frame, each at least the minimum cue length (unless the whole track is shorter), and two
// neighbours never hold the same shape.
struct CueTrack {
  std::string source;               // the sound file
  double fps = 24;                  // the frame grid every cue starts and ends on
  double duration = 0;              // seconds of analysed sound (the last cue ends at or after it)
  double minCue = 0;                // the shortest cue the rules allowed, seconds
  std::vector<std::string> shapes;  // the rig's shapes, in the mapping's order
  int32_t rest = 0;                 // the shape of silence
  std::vector<MouthCue> cues;

  const std::string& ShapeName(const MouthCue& cue) const { return shapes[static_cast<size_t>(cue.shape)]; }
  // seconds at the end of the last cue
  double End() const { return cues.empty() ? 0.0 : cues.back().end; }
  // the grid frames the cues cover
  int64_t FrameCount() const;
};

// Per-frame weights of every shape for blend-shape import: each cue's shape eased in and out by a
// linear crossfade over the minimum cue length (at least one frame) centred on each cue boundary.
// Row k is grid frame k, at k / fps, for every frame the cues cover; the weights of a row sum to 1.
std::vector<std::vector<float>> BlendWeights(const CueTrack& track);

}  // namespace rerez::tool
