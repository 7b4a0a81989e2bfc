// dialog_hints.h: what the text of a line tells the cues: its pauses and its closed-lips consonants.
//
// The text is split into phrases at pause marks (, . ; : ! ? and the dash, the ellipsis and their
// Japanese and full-width forms; marks in a row are one pause). A phrase is a row of units: a
// Latin letter, or a kana (small ゃ, ゅ, ょ and the like join the kana before them), or any other
// letter. A closed-lips consonant is m, b or p (not p in ph; a row of them is one, as in "mb" or
// "pp") or a kana of the m, b or p rows, with ん before one of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/rerez/cues/cue_grid.h"
#include "tools/rerez/cues/cue_rules.h"

namespace rerez::tool {

struct DialogPhrase {
  double units = 0;                 // how long the phrase is, in units
  std::vector<double> closedLips;   // where its closed-lips consonants fall, in units from its start
};

struct DialogHints {
  std::vector<DialogPhrase> phrases;  // the phrases that hold a unit, in order
};

// the text as hints; a ToolError names `source` when it is not UTF-8
DialogHints ParseDialog(const std::string& text, const std::string& source);
// reads a text file of at most 1 MiB (a byte order mark is allowed)
DialogHints ReadDialog(const std::string& path);

// How the cues use the hints:
// - pauses: of the unvoiced runs inside speech at least a minimum cue long, the longest (one per
//   pause between the phrases) show rest even when shorter than the bridge;
// - closed lips: the phrases are laid over the stretches of speech (phrase by stretch when their
//   numbers agree, otherwise the whole text over all speech in proportion to its units); each
//   closed-lips consonant pins the closed-lips shape on the quietest minimum-length run of grid
//   frames within one unit's time of where the text puts it, if that run is still free speech.
void ApplyDialogHints(const DialogHints& hints, const std::vector<GridFrame>& grid, const CueRules& rules, int32_t closedLips,
                      CuePlan& plan);

}  // namespace rerez::tool
