// dialog_hints.cpp: the text of a line read as phrases, and its pauses and closed lips in the cues.
#include "tools/rerez/cues/dialog_hints.h"

#include <algorithm>
#include <cmath>

#include "tools/rerez/common/bounded_file.h"
#include "tools/rerez/common/located_json.h"
#include "tools/rerez/common/tool_error.h"
#include "tools/rerez/common/utf8_text.h"

namespace rerez::tool {
namespace {

bool IsPause(char32_t c) {
  switch (c) {
    case U',': case U'.': case U';': case U':': case U'!': case U'?':
    case U'\u2013': case U'\u2014': case U'\u2026':                 // – — …
    case U'\u3001': case U'\u3002':                                  // 、 。
    case U'\uFF01': case U'\uFF0C': case U'\uFF0E': case U'\uFF1A': case U'\uFF1B': case U'\uFF1F':  // ！ ， ． ： ； ？
      return true;
    default:
      return false;
  }
}

// katakana read as their hiragana
char32_t Hiragana(char32_t c) { return c >= 0x30A1 && c <= 0x30F6 ? c - 0x60 : c; }
bool IsKana(char32_t c) { return (c >= 0x3041 && c <= 0x3096) || (c >= 0x30A1 && c <= 0x30FC); }
// ゃ, ゅ, ょ, small vowels and ゎ belong to the kana before them (small っ is a mora of its own)
bool IsSmallKana(char32_t c) {
  switch (Hiragana(c)) {
    case 0x3041: case 0x3043: case 0x3045: case 0x3047: case 0x3049: case 0x3083: case 0x3085: case 0x3087:
    case 0x308E: case 0x3095: case 0x3096:
      return true;
    default:
      return false;
  }
}
// ま み む め も, ば び ぶ べ ぼ, ぱ ぴ ぷ ぺ ぽ
bool IsClosedLipsKana(char32_t c) {
  const char32_t h = Hiragana(c);
  return (h >= 0x307E && h <= 0x3082) || (h >= 0x3070 && h <= 0x307D && (h - 0x3070) % 3 != 2);
}
bool IsMoraNasal(char32_t c) { return Hiragana(c) == 0x3093; }  // ん
bool IsLatinLetter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7); }
bool IsClosedLipsLetter(char32_t c) { return c == U'm' || c == U'b' || c == U'p' || c == U'M' || c == U'B' || c == U'P'; }
// a unit of speech: letters of any script and digits; spaces, quotes, brackets and other marks are not
bool IsUnit(char32_t c) {
  if (c < 0x80) return (c >= U'0' && c <= U'9') || IsLatinLetter(c);
  if (c >= 0x2000 && c <= 0x206F) return false;  // general punctuation
  if (c >= 0x3000 && c <= 0x303F) return false;  // CJK punctuation
  if (c >= 0xFF00 && c <= 0xFF20) return false;  // full-width marks
  return c > 0xBF;
}

// the stretches of speech, [begin, end) of grid frames that do not show rest
std::vector<std::pair<size_t, size_t>> SpeechStretches(const CuePlan& plan) {
  std::vector<std::pair<size_t, size_t>> stretches;
  for (size_t k = 0; k < plan.rest.size(); ++k) {
    if (plan.rest[k]) continue;
    if (!stretches.empty() && stretches.back().second == k) {
      stretches.back().second = k + 1;
    } else {
      stretches.emplace_back(k, k + 1);
    }
  }
  return stretches;
}

void MarkPauses(size_t pauses, const std::vector<GridFrame>& grid, size_t shortest, CuePlan& plan) {
  std::vector<std::pair<size_t, size_t>> gaps;  // unvoiced runs inside speech, [begin, end)
  for (size_t k = 0; k < grid.size();) {
    size_t end = k;
    while (end < grid.size() && grid[end].voiced < 0.5) ++end;
    if (end > k && k > 0 && end < grid.size() && end - k >= shortest) gaps.emplace_back(k, end);
    k = std::max(end, k + 1);
  }
  std::stable_sort(gaps.begin(), gaps.end(), [](const auto& a, const auto& b) { return a.second - a.first > b.second - b.first; });
  for (size_t g = 0; g < std::min(pauses, gaps.size()); ++g)
    for (size_t k = gaps[g].first; k < gaps[g].second; ++k) plan.rest[k] = true;
}

// Several stretches read as one span of speech: position x (grid frames into the span, counting
// only speech) -> the stretch it falls in.
struct Span {
  std::vector<std::pair<size_t, size_t>> stretches;
  double Length() const {
    double sum = 0;
    for (const auto& [b, e] : stretches) sum += static_cast<double>(e - b);
    return sum;
  }
  // the grid position and the stretch of x
  std::pair<double, std::pair<size_t, size_t>> At(double x) const {
    for (const auto& s : stretches) {
      const double length = static_cast<double>(s.second - s.first);
      if (x <= length) return {static_cast<double>(s.first) + x, s};
      x -= length;
    }
    const auto& last = stretches.back();
    return {static_cast<double>(last.second), last};
  }
};

void PinClosedLips(const Span& span, double position, double unitFrames, const std::vector<GridFrame>& grid, size_t shortest,
                   int32_t closedLips, CuePlan& plan) {
  const auto [x, stretch] = span.At(position);
  const double reach = std::max(unitFrames, static_cast<double>(shortest));
  const double lo = std::max(static_cast<double>(stretch.first), std::floor(x - reach));
  const double hi = std::min(static_cast<double>(stretch.second), std::ceil(x + reach));
  size_t best = grid.size();
  double quietest = 0;
  for (size_t begin = static_cast<size_t>(lo); begin + shortest <= static_cast<size_t>(hi); ++begin) {
    double volume = 0;
    bool free = true;
    for (size_t k = begin; k < begin + shortest; ++k) {
      free = free && !plan.rest[k] && plan.pinned[k] < 0;
      volume += grid[k].volume;
    }
    if (free && (best == grid.size() || volume < quietest)) {
      best = begin;
      quietest = volume;
    }
  }
  if (best == grid.size()) return;
  for (size_t k = best; k < best + shortest; ++k) plan.pinned[k] = closedLips;
}

}  // namespace

DialogHints ParseDialog(const std::string& text, const std::string& source) {
  if (!IsUtf8(text)) throw ToolError("'" + source + "': the text is not valid UTF-8");
  std::u32string points = DecodeUtf8(text);
  if (!points.empty() && points.front() == 0xFEFF) points.erase(points.begin());
  DialogHints hints;
  DialogPhrase phrase;
  bool closedBefore = false;  // the unit before was a closed-lips consonant
  auto endPhrase = [&] {
    if (phrase.units > 0) hints.phrases.push_back(phrase);
    phrase = DialogPhrase{};
    closedBefore = false;
  };
  for (size_t i = 0; i < points.size(); ++i) {
    const char32_t c = points[i];
    if (IsPause(c)) {
      endPhrase();
      continue;
    }
    if (!IsUnit(c)) {
      if (c != U'\'') closedBefore = false;  // a word boundary; the apostrophe is inside a word
      continue;
    }
    if (IsKana(c) && IsSmallKana(c)) continue;
    bool closed = false;
    double at = 0.5;  // where in the unit the lips close
    if (IsLatinLetter(c)) {
      const bool ph = (c == U'p' || c == U'P') && i + 1 < points.size() && (points[i + 1] == U'h' || points[i + 1] == U'H');
      closed = IsClosedLipsLetter(c) && !ph;
    } else if (IsKana(c)) {
      // the consonant opens the mora; ん closes the lips before m, b and p
      size_t next = i + 1;
      while (next < points.size() && IsKana(points[next]) && IsSmallKana(points[next])) ++next;
      closed = IsClosedLipsKana(c) || (IsMoraNasal(c) && next < points.size() && IsClosedLipsKana(points[next]));
      at = IsMoraNasal(c) ? 0.5 : 0.25;
    }
    if (closed && !closedBefore) phrase.closedLips.push_back(phrase.units + at);
    closedBefore = closed;
    phrase.units += 1;
  }
  endPhrase();
  return hints;
}

DialogHints ReadDialog(const std::string& path) {
  return ParseDialog(ReadBoundedFile(path, size_t{1} << 20, "a text file", "no line of dialogue is that long"), path);
}

void ApplyDialogHints(const DialogHints& hints, const std::vector<GridFrame>& grid, const CueRules& rules, int32_t closedLips,
                      CuePlan& plan) {
  if (hints.phrases.empty()) return;
  const size_t shortest = static_cast<size_t>(MinCueFrames(rules));
  MarkPauses(hints.phrases.size() - 1, grid, shortest, plan);

  const std::vector<std::pair<size_t, size_t>> stretches = SpeechStretches(plan);
  if (stretches.empty()) return;
  const bool byPhrase = stretches.size() == hints.phrases.size();
  double totalUnits = 0;
  for (const DialogPhrase& p : hints.phrases) totalUnits += p.units;
  const Span whole{stretches};
  double unitsBefore = 0;  // of the earlier phrases, when the whole text lies over all speech
  for (size_t j = 0; j < hints.phrases.size(); ++j) {
    const DialogPhrase& p = hints.phrases[j];
    const Span span = byPhrase ? Span{{stretches[j]}} : whole;
    const double units = byPhrase ? p.units : totalUnits;
    const double unitFrames = span.Length() / units;
    for (double at : p.closedLips)
      PinClosedLips(span, ((byPhrase ? 0.0 : unitsBefore) + at) * unitFrames, unitFrames, grid, shortest, closedLips, plan);
    unitsBefore += p.units;
  }
}

}  // namespace rerez::tool
