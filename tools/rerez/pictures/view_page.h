// view_page.h: one self-contained HTML page to play a timeline back with its mouth.
#pragma once

#include <string>
#include <vector>

#include "tools/rerez/lipsync/timeline.h"
#include "tools/rerez/pictures/mouth_track.h"
#include "tools/rerez/sound/audio_input.h"

namespace rerez::tool {

// What the page's mouth follows: mouth cues, or the best phoneme of each voiced frame.
struct PageTrack {
  std::vector<TrackSegment> segments;
  std::string says;  // what the track is, for the page: "mouth cues (vowels)"
};

// The page: the waveform, the score plot, the track, a play button and seek bar, a cursor that
// follows the sound and a drawn mouth that takes the track's shape at each moment. Its script,
// style and the sound (as 16-bit WAV) are inside it; nothing is fetched. audio null: a page without
// sound, which shows soundNote saying why.
std::string MakeViewPage(const Timeline& timeline, const MonoAudio* audio, const std::string& soundNote,
                         const PageTrack& track);

}  // namespace rerez::tool
