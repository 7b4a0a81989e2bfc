// timeline_writer.cpp: timelines as JSON and CSV.
#include "tools/rerez/cues/timeline_writer.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <ostream>

#include "tools/rerez/common/json_numbers.h"
#include "tools/rerez/common/text_cells.h"

namespace rerez::tool {

// Writes a Timeline as one JSON document or as CSV rows. The JSON is built whole in memory, frame
// by frame through TimelineFrameJson, and then dumped; the CSV goes to the stream row by row. In
// both, a frame's phoneme is an index into the timeline's names and must be below their number,
// while a negative index means no phoneme.
nlohmann::ordered_json TimelineFrameJson(const TimelineFrame& f, const std::vector<std::string>& phonemes, bool withMfcc) {
  nlohmann::ordered_json frame = {{"time", f.time},
                                  {"volume", JsonFloat(f.volume)},
                                  {"voiced", f.voiced},
                                  {"phoneme", f.phoneme >= 0 ? nlohmann::ordered_json(phonemes[static_cast<size_t>(f.phoneme)])
                                                             : nlohmann::ordered_json(nullptr)},
                                  {"scores", JsonFloats(f.scores)}};
  if (withMfcc) frame["mfcc"] = JsonFloats(f.mfcc);
  return frame;
}

void WriteTimelineJson(const Timeline& t, bool withMfcc, std::ostream& out) {
  nlohmann::ordered_json frames = nlohmann::ordered_json::array();
  for (const TimelineFrame& f : t.frames) frames.push_back(TimelineFrameJson(f, t.phonemes, withMfcc));
  const nlohmann::ordered_json document = {{"format", "rerez-timeline"},
                                   {"version", 1},
                                   {"source", t.source},
                                   {"sampleRate", t.sampleRate},
                                   {"settings", SettingsJson(t.settings)},
                                   {"phonemes", t.phonemes},
                                   {"frames", std::move(frames)}};
  // Bytes in a name or the source that are not UTF-8 are replaced; the library's default handler
  // would throw instead.
  out << document.dump(1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

void WriteTimelineCsv(const Timeline& t, bool withMfcc, std::ostream& out) {
  out << "time,volume,voiced,phoneme";
  for (const std::string& name : t.phonemes) out << ',' << CsvCell("score_" + name);
  // The header takes its column count from the settings and the rows theirs from f.mfcc, so the
  // two line up when a frame holds settings.coefficients values.
  if (withMfcc)
    for (int32_t k = 1; k <= t.settings.coefficients; ++k) out << ",mfcc_" << k;
  out << '\n';
  for (const TimelineFrame& f : t.frames) {
    char time[32];
    // to_chars gives the shortest text that reads back as the same double and adds no terminating
    // zero, so the string is built from the range up to end.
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
