// evaluation_report.cpp: the evaluation's tables as text and as CSV.
#include "tools/rerez/lipsync/evaluation_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>

#include "tools/rerez/common/text_cells.h"

namespace rerez::tool {
namespace {

// Renders an Evaluation as two tables, the share of right frames per voice and phoneme and the
// confusion between phonemes, once as aligned text and once as CSV. Both writers ask the
// Evaluation for each cell and keep no sums of their own. A share without frames arrives as NaN,
// which the text shows as "-" and the CSV as an empty cell.
constexpr size_t kAll = Evaluation::kAll;

std::string Percent(double share) {
  if (std::isnan(share)) return "-";
  char text[16];
  std::snprintf(text, sizeof text, "%.1f%%", 100 * share);
  return text;
}

void Cell(std::ostream& out, const std::string& text, size_t width) {
  // Aligns to the right; a text that fills or exceeds the width still gets one space, so
  // neighbouring cells never run together.
  out << std::string(width > text.size() ? width - text.size() : 1, ' ') << text;
}

}  // namespace

void PrintEvaluation(const Evaluation& e, std::ostream& out) {
  const std::vector<std::string>& ph = e.phonemes();
  // 5 is the length of "voice" and "label", the headings of this column, so `first - 5` in the
  // header cannot wrap below zero. Taking the longest name below does the same for the padding of
  // the rows.
  size_t first = 5;  // the first column: voices and labels
  for (const std::string& v : e.voices()) first = std::max(first, v.size());
  for (const std::string& p : ph) first = std::max(first, p.size());
  // Room for "100.0%", six characters, and a space before it; longer phoneme names widen all the
  // columns alike.
  size_t width = 7;
  for (const std::string& p : ph) width = std::max(width, p.size() + 1);

  auto header = [&](const char* title, const char* rows, const char* last) {
    out << title << '\n' << rows << std::string(first - 5, ' ');
    for (const std::string& p : ph) Cell(out, p, width);
    Cell(out, last, width);
    Cell(out, "frames", width + 1);
    out << '\n';
  };
  header("Voiced frames whose best phoneme is their label", "voice", "all");
  auto row = [&](const std::string& name, size_t voice) {
    out << name << std::string(first - name.size(), ' ');
    for (size_t l = 0; l < ph.size(); ++l) Cell(out, Percent(e.Share(voice, l, Evaluation::kRight)), width);
    Cell(out, Percent(e.Share(voice, kAll, Evaluation::kRight)), width);
    Cell(out, std::to_string(e.Frames(voice, kAll)), width + 1);
    out << '\n';
  };
  for (size_t v = 0; v < e.voices().size(); ++v) row(e.voices()[v], v);
  // The last row pools the frames of all voices, so a voice with more frames weighs more; it is
  // not the mean of the rows above.
  row("all", kAll);

  header("\nConfusion: the share of each label's voiced frames taken for each phoneme", "label", "none");
  for (size_t l = 0; l < ph.size(); ++l) {
    out << ph[l] << std::string(first - ph[l].size(), ' ');
    for (size_t c = 0; c < ph.size(); ++c) Cell(out, Percent(e.Share(kAll, l, c)), width);
    Cell(out, Percent(e.Share(kAll, l, Evaluation::kNone)), width);
    Cell(out, std::to_string(e.Frames(kAll, l)), width + 1);
    out << '\n';
  }
}

void WriteEvaluationCsv(const Evaluation& e, std::ostream& out) {
  const std::vector<std::string>& ph = e.phonemes();
  auto line = [&](const char* table, const std::string& row, const std::string& column, int64_t frames, double share) {
    out << table << ',' << CsvCell(row) << ',' << CsvCell(column) << ',' << frames << ',';
    if (!std::isnan(share)) out << FloatText(static_cast<float>(share));
    out << '\n';
  };
  out << "table,row,column,frames,share\n";
  // Both loops run one step past the end, and that extra step stands for the total. With 2 voices
  // and 3 phonemes this gives 3 * 4 = 12 "right" rows.
  for (size_t v = 0; v <= e.voices().size(); ++v) {
    const size_t voice = v < e.voices().size() ? v : kAll;
    const std::string name = voice == kAll ? "all" : e.voices()[v];
    for (size_t l = 0; l <= ph.size(); ++l) {
      const size_t label = l < ph.size() ? l : kAll;
      line("right", name, label == kAll ? "all" : ph[l], e.Frames(voice, label), e.Share(voice, label, Evaluation::kRight));
    }
  }
  for (size_t l = 0; l < ph.size(); ++l)
    for (size_t c = 0; c <= ph.size(); ++c) {
      // Here the extra step is the none column, so each label's shares add up to 1 when it has
      // frames.
      const size_t taken = c < ph.size() ? c : Evaluation::kNone;
      line("confusion", ph[l], taken == Evaluation::kNone ? "none" : ph[c], e.Taken(kAll, l, taken), e.Share(kAll, l, taken));
    }
}

}  // namespace rerez::tool
