// cue_options.h: the options of analyze that ask for cues instead of the timeline.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "tools/rerez/cues/cue_formats.h"
#include "tools/rerez/cues/cue_rules.h"
#include "tools/rerez/cues/dialog_hints.h"
#include "tools/rerez/cues/shape_mapping.h"

namespace rerez::tool {

struct CueOptions {
  std::string format;                // --cues; empty for the timeline
  std::string mapping = "vowels";    // --mapping: a built-in name or a file
  CueRules rules;                    // --fps, --min-cue, --hysteresis, --bridge
  std::vector<std::string> dialogs;  // --dialog, one per input
  std::vector<CLI::Option*> options; // every option above but --cues, which only --cues may go with
};

// --cues, --mapping, --fps, --min-cue, --hysteresis, --bridge, --dialog
void AddCueOptions(CLI::App* command, CueOptions& options);
// the same without --cues, for a command that always makes cues
void AddCueRuleOptions(CLI::App* command, CueOptions& options);

// What --cues asks for, checked before any work: the format (null for the timeline), the mapping
// and each input's dialog. UsageError for an unknown format or built-in mapping, --fps that is not
// above 0, a cue option without --cues, or a number of --dialog files other than the inputs'.
struct CueRequest {
  const CueFormat* format = nullptr;
  ShapeMapping mapping;
  std::vector<DialogHints> dialogs;  // empty, or one per input
};
CueRequest ResolveCueOptions(const CueOptions& options, size_t inputs);
// the mapping and the dialogs whatever --cues says (format stays null): for AddCueRuleOptions
CueRequest ResolveCueRules(const CueOptions& options, size_t inputs);

}  // namespace rerez::tool
