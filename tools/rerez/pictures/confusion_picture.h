// confusion_picture.h: an evaluation's confusion matrix drawn as a grid of shaded cells.
#pragma once

#include <string>

#include "tools/rerez/lipsync/evaluation.h"

namespace rerez::tool {

// One row per label and one column per phoneme and for none; each cell holds the share of the
// label's voiced frames taken for that phoneme, green on the diagonal and red elsewhere, deeper
// as the share grows. PNG or SVG by the extension.
void WriteConfusionPicture(const Evaluation& evaluation, const std::string& path);

}  // namespace rerez::tool
