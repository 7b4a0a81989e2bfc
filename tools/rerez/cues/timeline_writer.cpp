// timeline_writer.cpp: timelines as JSON and CSV.
#include "tools/rerez/cues/timeline_writer.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <ostream>
#include <string_view>

#include "tools/rerez/common/json_text.h"
#include "tools/rerez/common/text_cells.h"

namespace rerez::tool {

// Turns a timeline into text on a stream, as one JSON document or as CSV rows. For JSON, the
// library writes the head with an empty frames array, which is cut off and replaced by frames
// written one at a time through FrameJson, so a long timeline is never held as one JSON tree. The
// CSV form goes straight to the stream. Both treat a negative phoneme index as no phoneme.
FrameJson::FrameJson(const std::vector<std::string>& phonemes, bool withMfcc) : withMfcc_(withMfcc) {
  for (const std::string& name : phonemes) names_.push_back(JsonText::String(name));
}

void FrameJson::Write(JsonText& json, const TimelineFrame& f) const {
  json.BeginObject();
  json.Key("time");
  json.Double(f.time);
  json.Key("volume");
  json.Float(f.volume);
  json.Key("voiced");
  json.Bool(f.voiced);
  json.Key("phoneme");
  // The index points into the names given to the constructor, so they must be those of the
  // timeline the frame comes from.
  if (f.phoneme >= 0)
    json.Raw(names_[static_cast<size_t>(f.phoneme)]);
  else
    json.Null();
  json.Key("scores");
  json.Floats(f.scores);
  if (withMfcc_) {
    json.Key("mfcc");
    json.Floats(f.mfcc);
  }
  json.End();
}

void WriteTimelineJson(const Timeline& t, bool withMfcc, std::ostream& out) {
  // the head as the JSON library writes it, the frames left empty: it ends in `"frames": []` and
  // the closing brace, where the frames go instead, written as they come
  const nlohmann::ordered_json head = {{"format", "rerez-timeline"},
                                       {"version", 1},
                                       {"source", t.source},
                                       {"sampleRate", t.sampleRate},
                                       {"settings", SettingsJson(t.settings)},
                                       {"phonemes", t.phonemes},
                                       {"frames", nlohmann::ordered_json::array()}};
  // With the replace handler, bytes that are not UTF-8, as a file name in source may hold, become
  // U+FFFD; the default handler would throw.
  const std::string text = head.dump(1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  if (t.frames.empty()) {
    out << text << '\n';
    return;
  }
  // These four characters must match the end of the dumped head, so "frames" has to stay the last
  // key and the dump indented. What remains ends in the key and its colon, ready for the array.
  constexpr std::string_view kEmptyFrames = "[]\n}";
  out.write(text.data(), static_cast<std::streamsize>(text.size() - kEmptyFrames.size()));
  constexpr size_t kBlockBytes = 1 << 16;
  JsonText json(1, 1);  // the frames' array is a member of the document
  json.BeginArray();
  const FrameJson frames(t.phonemes, withMfcc);
  for (const TimelineFrame& f : t.frames) {
    frames.Write(json, f);
    // The size is tested after a whole frame, so the buffer can pass 64 KiB by part of one frame
    // but does not grow with the timeline.
    if (json.text().size() < kBlockBytes) continue;
    out.write(json.text().data(), static_cast<std::streamsize>(json.text().size()));
    json.Clear();
  }
  json.End();
  out.write(json.text().data(), static_cast<std::streamsize>(json.text().size()));
  out << "\n}\n";
}

void WriteTimelineCsv(const Timeline& t, bool withMfcc, std::ostream& out) {
  out << "time,volume,voiced,phoneme";
  for (const std::string& name : t.phonemes) out << ',' << CsvCell("score_" + name);
  // The header counts its columns from the settings while the rows follow f.mfcc, so the two line
  // up only when each frame holds that many coefficients.
  if (withMfcc)
    for (int32_t k = 1; k <= t.settings.coefficients; ++k) out << ",mfcc_" << k;
  out << '\n';
  for (const TimelineFrame& f : t.frames) {
    char time[32];
    // The shortest form of a double that reads back exactly takes at most 24 characters, so 32
    // suffice. to_chars adds no terminating zero, hence the string made from the range.
    const auto end = std::to_chars(time, time + sizeof time, f.time).ptr;
    out << std::string(time, end) << ',' << FloatText(f.volume) << ',' << (f.voiced ? 1 : 0) << ','
        << (f.phoneme >= 0 ? CsvCell(t.phonemes[static_cast<size_t>(f.phoneme)]) : std::string());
    for (float s : f.scores) out << ',' << FloatText(s);
    if (withMfcc)
      for (float c : f.mfcc) out << ',' << FloatText(c);
    out << '\n';
  }
}

}  // namespace rerez::tool
