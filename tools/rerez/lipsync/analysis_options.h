// analysis_options.h: the options that shape an analysis, shared by the lip-sync commands.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "tools/rerez/lipsync/analysis_settings.h"
#include "tools/rerez/lipsync/profile_file.h"

namespace rerez::tool {

// --ring-size, --frame-rate, --target-rate, --mel-channels, --coefficients and, when compare is
// given, --compare
void AddSettingsOptions(CLI::App* command, AnalysisSettings& settings, std::string* compare);
// --normalize profile|speech; the help says what an empty value (no option) means
void AddNormalizeOption(CLI::App* command, std::string& normalize, const std::string& byDefault);
// --merge sum|best
void AddMergeOption(CLI::App* command, std::string& merge);
// "speech" is Speech, anything else Profile
Normalization NormalizationFromName(const std::string& name);
// --voiced-level
void AddVoicedLevelOption(CLI::App* command, double& voicedLevel);
// -j/--jobs
void AddJobsOption(CLI::App* command, int& jobs);
// -p/--profile, set to the profile installed with the tool until given
CLI::Option* AddProfileOption(CLI::App* command, std::string& profile, const std::string& description);
// ReadProfile, and for the installed profile, a ToolError naming where it was looked for when missing
Profile ReadChosenProfile(const std::string& path);

}  // namespace rerez::tool
