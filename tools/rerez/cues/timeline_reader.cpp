// timeline_reader.cpp: timelines of version 1, field by field with their lines.
#include "tools/rerez/cues/timeline_reader.h"

#include <cmath>
#include <filesystem>

#include "tools/rerez/common/document_format.h"
#include "tools/rerez/common/located_json.h"
#include "tools/rerez/common/tool_error.h"

namespace rerez::tool {
namespace {

// Turns a timeline's JSON document back into a Timeline, in one pass from the header fields to the
// frames. The phoneme names are read before the frames, because a frame's scores are counted
// against them and its best phoneme is stored as an index into them. The first bad field throws,
// so a caller gets a whole Timeline or none. Of the settings, the frame rate alone is filled in.
constexpr const char* kFormat = "rerez-timeline";
constexpr int32_t kVersion = 1;

// a number, or NaN for the null a value that was not finite is written as
float FloatOrNull(const JsonField& f) { return f.value().is_null() ? NAN : f.Float(); }

}  // namespace

Timeline ReadTimelineJson(const std::string& path) {
  if (std::filesystem::path(path).extension() == ".csv")
    throw ToolError("'" + path + "': a CSV timeline; this reads the JSON form (analyze without --csv)");
  const JsonField root(ReadLocatedJson(path));
  CheckDocumentFormat(root, kFormat, "rerez timeline", kVersion, kVersion);
  Timeline t;
  t.source = root["source"].String();
  t.sampleRate = root["sampleRate"].Int(1, 1 << 30);
  t.settings.frameRate = root["settings"]["frameRate"].PositiveFloat();
  const JsonField phonemes = root["phonemes"];
  for (size_t p = 0; p < phonemes.size(); ++p) t.phonemes.push_back(phonemes[p].String());
  const JsonField frames = root["frames"];
  double previous = -INFINITY;
  for (size_t k = 0; k < frames.size(); ++k) {
    const JsonField f = frames[k];
    TimelineFrame frame;
    frame.time = f["time"].Number();
    // The test is strict, so two frames at 0.10 fail, while the first frame passes against minus
    // infinity.
    if (!(frame.time > previous)) f["time"].Fail("frames must follow each other in time");
    previous = frame.time;
    frame.volume = FloatOrNull(f["volume"]);
    frame.voiced = f["voiced"].Bool();
    const JsonField scores = f["scores"];
    if (scores.size() != t.phonemes.size())
      scores.Fail("expected " + std::to_string(t.phonemes.size()) + " scores, one per phoneme, found " +
                  std::to_string(scores.size()));
    // A null score becomes NaN instead of being skipped, which keeps the later scores at their
    // phoneme's index.
    for (size_t p = 0; p < scores.size(); ++p) frame.scores.push_back(FloatOrNull(scores[p]));
    if (!f["phoneme"].value().is_null()) {
      const std::string name = f["phoneme"].String();
      for (size_t p = 0; p < t.phonemes.size(); ++p)
        if (t.phonemes[p] == name) frame.phoneme = static_cast<int32_t>(p);
      if (frame.phoneme < 0) f["phoneme"].Fail("'" + name + "' is not one of the timeline's phonemes");
    }
    t.frames.push_back(std::move(frame));
  }
  return t;
}

}  // namespace rerez::tool
