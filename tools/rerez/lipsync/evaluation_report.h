// evaluation_report.h: an evaluation as a table to read and as CSV to load elsewhere.
#pragma once

#include <iosfwd>

#include "tools/rerez/lipsync/evaluation.h"

namespace rerez::tool {

// The share of voiced frames right per voice (rows) and phoneme (columns), with the totals, then
// the confusion matrix: per label (rows), the share of its frames taken for each phoneme or none.
void PrintEvaluation(const Evaluation& evaluation, std::ostream& out);

// One row per cell of both tables, "table,row,column,frames,share":
//   right,VOICE|all,PHONEME|all,FRAMES,SHARE (FRAMES voiced frames, SHARE of them right)
//   confusion,LABEL,PHONEME|none,FRAMES,SHARE (FRAMES of the label's frames taken for it)
void WriteEvaluationCsv(const Evaluation& evaluation, std::ostream& out);

}  // namespace rerez::tool
