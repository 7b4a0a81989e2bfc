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

// where the text puts one closed-lips consonant: a grid position, how far from it the lips may
// close, and the stretch of speech it lies in
struct ClosedLipsHint {
  double x, reach;
  std::pair<size_t, size_t> stretch;
};

// runs of free speech where the closed-lips shape has more evidence than any other, [begin, end)
std::vector<std::pair<size_t, size_t>> ClosedLipsEvidence(const std::vector<GridFrame>& grid, int32_t closedLips,
                                                          const CuePlan& plan) {
  std::vector<std::pair<size_t, size_t>> runs;
  for (size_t k = 0; k < grid.size(); ++k) {
    const std::vector<double>& e = grid[k].evidence;
    const double mine = e[static_cast<size_t>(closedLips)];
    bool ahead = mine > 0 && !plan.rest[k] && plan.pinned[k] < 0;
    for (size_t s = 0; ahead && s < e.size(); ++s) ahead = static_cast<int32_t>(s) == closedLips || e[s] < mine;
    if (!ahead) continue;
    if (!runs.empty() && runs.back().second == k) {
      runs.back().second = k + 1;
    } else {
      runs.emplace_back(k, k + 1);
    }
  }
  return runs;
}

// Matches hints to evidence runs in order, each run at most once, a hint only to a run within its
// reach: the matching of least cost, where a matched hint costs its squared distance over its reach
// plus how far the run's strongest closed-lips evidence falls short of 1, and an unmatched one 1.
// Returns the run of each hint, or -1.
std::vector<int> MatchInOrder(const std::vector<ClosedLipsHint>& hints, const std::vector<std::pair<size_t, size_t>>& runs,
                              const std::vector<double>& strength) {
  const size_t h = hints.size(), r = runs.size();
  auto cost = [&](size_t i, size_t c) {
    const double centre = static_cast<double>(runs[c].first + runs[c].second) / 2;
    const double d = std::abs(centre - hints[i].x) / hints[i].reach;
    return d <= 1 ? d * d + (1 - strength[c]) : 3.0;  // out of reach: dearer than leaving the hint unmatched
  };
  // best[i][c]: least cost of hints i.. with runs c..
  std::vector<std::vector<double>> best(h + 1, std::vector<double>(r + 1, 0.0));
  for (size_t i = h; i-- > 0;) {
    best[i][r] = best[i + 1][r] + 1;
    for (size_t c = r; c-- > 0;)
      best[i][c] = std::min({best[i + 1][c] + 1, best[i][c + 1], cost(i, c) + best[i + 1][c + 1]});
  }
  std::vector<int> match(h, -1);
  for (size_t i = 0, c = 0; i < h;) {
    if (c < r && best[i][c] == cost(i, c) + best[i + 1][c + 1] && cost(i, c) < 3) {
      match[i] = static_cast<int>(c);
      ++i, ++c;
    } else if (c < r && best[i][c] == best[i][c + 1]) {
      ++c;
    } else {
      ++i;
    }
  }
  return match;
}

// pins the closed-lips shape on `shortest` frames of free speech in [lo, hi) of the stretch: the
// quietest such run, or the one around `centre` when given
void Pin(const ClosedLipsHint& hint, double lo, double hi, const std::vector<GridFrame>& grid, size_t shortest, int32_t closedLips,
         CuePlan& plan) {
  const size_t from = static_cast<size_t>(std::max(static_cast<double>(hint.stretch.first), std::floor(lo)));
  const size_t to = static_cast<size_t>(std::min(static_cast<double>(hint.stretch.second), std::ceil(hi)));
  size_t best = grid.size();
  double quietest = 0;
  for (size_t begin = from; begin + shortest <= to; ++begin) {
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
  std::vector<ClosedLipsHint> closed;
  double unitsBefore = 0;  // of the earlier phrases, when the whole text lies over all speech
  for (size_t j = 0; j < hints.phrases.size(); ++j) {
    const DialogPhrase& p = hints.phrases[j];
    const Span span = byPhrase ? Span{{stretches[j]}} : whole;
    const double unitFrames = span.Length() / (byPhrase ? p.units : totalUnits);
    for (double at : p.closedLips) {
      const auto [x, stretch] = span.At(((byPhrase ? 0.0 : unitsBefore) + at) * unitFrames);
      closed.push_back(ClosedLipsHint{x, std::max(2 * unitFrames, static_cast<double>(shortest)), stretch});
    }
    unitsBefore += p.units;
  }
  // where the sound already shows closed lips, the text's consonants go there in order; the others
  // go to the quietest stretch within their reach
  const std::vector<std::pair<size_t, size_t>> runs = ClosedLipsEvidence(grid, closedLips, plan);
  std::vector<double> strength;
  for (const auto& [begin, end] : runs) {
    double most = 0;
    for (size_t k = begin; k < end; ++k) most = std::max(most, grid[k].evidence[static_cast<size_t>(closedLips)]);
    strength.push_back(most);
  }
  const std::vector<int> match = MatchInOrder(closed, runs, strength);
  for (size_t i = 0; i < closed.size(); ++i) {
    if (match[i] < 0) continue;
    const auto& run = runs[static_cast<size_t>(match[i])];
    const double centre = static_cast<double>(run.first + run.second) / 2, half = static_cast<double>(shortest) / 2;
    Pin(ClosedLipsHint{centre, 0, {std::max(run.first, closed[i].stretch.first), closed[i].stretch.second}}, centre - half - 1,
        centre + half + 1, grid, shortest, closedLips, plan);
  }
  for (size_t i = 0; i < closed.size(); ++i)
    if (match[i] < 0) Pin(closed[i], closed[i].x - closed[i].reach, closed[i].x + closed[i].reach, grid, shortest, closedLips, plan);
}

}  // namespace rerez::tool
