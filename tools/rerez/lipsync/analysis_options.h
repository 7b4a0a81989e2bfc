// analysis_options.h: the options that shape an analysis, shared by the lip-sync commands.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "tools/rerez/lipsync/analysis_settings.h"

namespace rerez::tool {

// --ring-size, --frame-rate, --target-rate, --mel-channels, --coefficients and, when compare is
// given, --compare
void AddSettingsOptions(CLI::App* command, AnalysisSettings& settings, std::string* compare);
// --normalize profile|speech (empty by default: the profile's own) and --merge sum|best
void AddScoringOptions(CLI::App* command, std::string& normalize, std::string& merge);
// --voiced-level
void AddVoicedLevelOption(CLI::App* command, double& voicedLevel);
// -j/--jobs
void AddJobsOption(CLI::App* command, int& jobs);

}  // namespace rerez::tool
