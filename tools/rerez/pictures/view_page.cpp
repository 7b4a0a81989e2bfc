// view_page.cpp: the page's data as JSON in the embedded HTML, script and style.
#include "tools/rerez/pictures/view_page.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string_view>

#include "tools/rerez/common/json_numbers.h"
#include "tools/rerez/pictures/mouth_track.h"
#include "tools/rerez/pictures/page_encoding.h"
#include "tools/rerez/pictures/plot_parts.h"
#include "tools/rerez/pictures/view_page_sources.h"

namespace rerez::tool {
namespace {

// the waveform is drawn from this many buckets' smallest and largest sample
constexpr size_t kPeakBuckets = 6000;

// Channels are expected in 0 to 1 and rounded to the nearest byte: 0.5 gives 127.5, rounded to
// 128, written 80. The eight chars hold '#', six digits and the terminating null.
std::string Hex(Rgb c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<int>(std::lround(c.r * 255)), static_cast<int>(std::lround(c.g * 255)),
                static_cast<int>(std::lround(c.b * 255)));
  return text;
}

// the template with each {{KEY}} replaced in one pass, so no inserted text is read as a key
std::string Fill(std::string_view page, const std::map<std::string, std::string_view>& values) {
  std::string out;
  size_t at = 0;
  while (true) {
    // With no opening braces left, close becomes npos too, so the one test below ends the loop
    // both then and on an opening that is never closed; the rest is copied as it stands.
    const size_t open = page.find("{{", at), close = open == std::string_view::npos ? open : page.find("}}", open);
    if (close == std::string_view::npos) break;
    const auto value = values.find(std::string(page.substr(open + 2, close - open - 2)));
    // A known key copies only the text before its braces, then its value; an unknown one is copied
    // through with its braces. Either way the search goes on after the closing braces in the
    // template, not in the output.
    out.append(page.substr(at, (value == values.end() ? close + 2 : open) - at));
    if (value != values.end()) out.append(value->second);
    at = close + 2;
  }
  out.append(page.substr(at));
  return out;
}

}  // namespace

std::string MakeViewPage(const Timeline& t, const MonoAudio* audio, const std::string& soundNote, const PageTrack& page) {
  // A rate below 1 counts as 1 here, which keeps a zero rate from dividing; the page data still
  // gets the rate as stored.
  const double frameTime = 1.0 / std::max(1.0, t.settings.frameRate);
  const double soundSeconds = audio && audio->sampleRate > 0 ? static_cast<double>(audio->samples.size()) / audio->sampleRate : 0.0;
  // At least one frame long, so an empty timeline without sound does not get a duration of zero.
  const double duration = std::max({t.frames.empty() ? 0.0 : t.frames.back().time, soundSeconds, frameTime});

  // Parallel arrays: entry i of each belongs to frame i.
  nlohmann::ordered_json times = nlohmann::ordered_json::array(), volumes = nlohmann::ordered_json::array(),
                         voiced = nlohmann::ordered_json::array(), scores = nlohmann::ordered_json::array();
  for (const TimelineFrame& f : t.frames) {
    times.push_back(f.time);
    volumes.push_back(JsonFloat(f.volume));
    voiced.push_back(f.voiced ? 1 : 0);
    scores.push_back(JsonFloats(f.scores));
  }
  nlohmann::ordered_json track = nlohmann::ordered_json::array();
  for (const TrackSegment& s : page.segments)
    track.push_back({{"start", s.start}, {"end", s.end}, {"name", s.name}, {"form", s.form}, {"color", s.color}});
  nlohmann::ordered_json colors = nlohmann::ordered_json::array();
  for (size_t k = 0; k < 8; ++k) colors.push_back(Hex(SeriesColor(k)));

  nlohmann::ordered_json data = {{"name", std::filesystem::path(t.source).filename().string()},
                                 {"duration", duration},
                                 {"frameRate", t.settings.frameRate},
                                 {"phonemes", t.phonemes},
                                 {"colors", colors},
                                 {"times", times},
                                 {"volumes", volumes},
                                 {"voiced", voiced},
                                 {"scores", scores},
                                 {"trackSays", page.says},
                                 {"track", track}};
  if (audio && !audio->samples.empty()) {
    // No more buckets than samples, so each bucket holds at least one and the iterators read below
    // point at a sample.
    const size_t n = audio->samples.size(), buckets = std::min(kPeakBuckets, n);
    nlohmann::ordered_json peaks = nlohmann::ordered_json::array();
    for (size_t b = 0; b < buckets; ++b) {
      // Multiplying before dividing makes the buckets meet without gaps and end exactly at n:
      // 15000 samples in 6000 buckets give 0 to 2, then 2 to 5, end excluded.
      const auto first = audio->samples.begin() + static_cast<std::ptrdiff_t>(b * n / buckets);
      const auto last = audio->samples.begin() + static_cast<std::ptrdiff_t>((b + 1) * n / buckets);
      const auto [lo, hi] = std::minmax_element(first, last);
      // Bucket b lands at 2b (smallest) and 2b + 1 (largest).
      peaks.push_back(JsonFloat(*lo));
      peaks.push_back(JsonFloat(*hi));
    }
    data["peaks"] = std::move(peaks);
    data["peakSeconds"] = soundSeconds;
    data["sound"] = WavDataUrl(*audio);
  } else {
    data["peaks"] = nullptr;
    data["sound"] = nullptr;
  }
  data["soundNote"] = soundNote;

  const std::string title = HtmlText(data["name"].get<std::string>());
  // A file name need not be valid UTF-8, on which dump would throw by default; replace puts U+FFFD
  // there instead.
  const std::string json = ScriptSafeJson(data.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  // The map holds views, so title and json must stay named locals that outlive the call.
  return Fill(embedded::kViewPageHtml, std::map<std::string, std::string_view>
              {{"TITLE", title}, {"STYLE", embedded::kViewPageCss}, {"DATA", json}, {"SCRIPT", embedded::kViewPageJs}});
}

}  // namespace rerez::tool
