// cue_options.cpp: the cue options on the command line, and their checks.
#include "tools/rerez/cues/cue_options.h"

#include "tools/rerez/common/finite_range.h"
#include "tools/rerez/common/text_cells.h"
#include "tools/rerez/common/tool_error.h"

namespace rerez::tool {

// Registers the cue options with CLI11 and, after parsing, turns them into a checked CueRequest.
// Registration binds each option to a field of the caller's CueOptions, so that object must stay
// in place until parsing and resolving are done. Resolving checks the frame rate first, then loads
// the mapping and dialogs; one entry point lets an empty format mean the timeline, the other
// ignores the format.
void AddCueOptions(CLI::App* c, CueOptions& o) {
  std::string names;
  for (const CueFormat& f : CueFormats()) names += (names.empty() ? "" : ", ") + std::string(f.name);
  c->add_option("--cues", o.format, "Write mouth cues in this format instead of the timeline: " + names +
                    "; a file named by -o has the format's extension (.csv for csv's blend weights)");
  AddCueRuleOptions(c, o);
}

void AddCueRuleOptions(CLI::App* c, CueOptions& o) {
  std::string mappings;
  for (const std::string& m : BuiltInMappingNames()) mappings += (mappings.empty() ? "" : ", ") + m;
  // Kept so that ResolveCueOptions can ask each option whether it was given; --cues stays out,
  // since it is what permits the others.
  o.options = {
      c->add_option("--mapping", o.mapping, "Shapes of the rig: " + mappings + ", or a mapping FILE.json")->capture_default_str(),
      c->add_option("--fps", o.rules.fps, "Frames per second of the cues' grid")->capture_default_str(),
      c->add_option("--min-cue", o.rules.minCue, "Shortest cue in seconds")->check(FiniteRange(0.0, 10.0))->capture_default_str(),
      c->add_option("--hysteresis", o.rules.hysteresis, "Evidence a new shape must lead the current one by")
          ->check(FiniteRange(0.0, 1.0))
          ->capture_default_str(),
      c->add_option("--bridge", o.rules.bridge, "Unvoiced stretches inside speech shorter than this many seconds hold the shape")
          ->check(FiniteRange(0.0, 10.0))
          ->capture_default_str(),
      c->add_option("--dialog", o.dialogs, "Text of the line, one file per input, for its pauses and closed lips")};
}

namespace {

void CheckGrid(const CueRules& rules) {
  // Written as a negation so that NaN, which fails every comparison, is refused too.
  if (!(rules.fps > 0) || rules.fps > 1000)
    throw UsageError("--fps " + FloatText(static_cast<float>(rules.fps)) + ": must be above 0 and at most 1000 frames per second");
}

}  // namespace

CueRequest ResolveCueOptions(const CueOptions& o, size_t inputs) {
  CheckGrid(o.rules);
  CueRequest request;
  if (o.format.empty()) {
    // count() tells whether the option was typed, not whether its value changed: --fps 24 without
    // --cues is refused although 24 is the default.
    for (const CLI::Option* option : o.options)
      if (option->count() > 0) throw UsageError(option->get_name() + ": only with --cues or an -o cue file (.tsv, .xml, .dat)");
    return request;
  }
  const CueFormat* format = &CueFormatNamed(o.format);
  // This replaces the whole request, format included, so the format is set only afterwards.
  request = ResolveCueRules(o, inputs);
  request.format = format;
  return request;
}

CueRequest ResolveCueRules(const CueOptions& o, size_t inputs) {
  CheckGrid(o.rules);
  CueRequest request;
  // Dialogs pair with inputs by position: two files for three inputs are refused, none at all is
  // fine.
  if (!o.dialogs.empty() && o.dialogs.size() != inputs)
    throw UsageError("--dialog: give one file per input, in the same order (" + std::to_string(o.dialogs.size()) + " for " +
                     std::to_string(inputs) + (inputs == 1 ? " input)" : " inputs)"));
  request.mapping = MappingFromOption(o.mapping);
  for (const std::string& file : o.dialogs) request.dialogs.push_back(ReadDialog(file));
  return request;
}

}  // namespace rerez::tool
