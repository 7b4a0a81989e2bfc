// analysis_options.cpp: the analysis options on a command line.
#include "tools/rerez/lipsync/analysis_options.h"

#include "tools/rerez/common/data_paths.h"
#include "tools/rerez/common/finite_range.h"

namespace rerez::tool {

// Declares the command-line options that the lip-sync commands share and turns some of their
// values into what an analysis needs. The Add functions bind the caller's variables by reference,
// so these must outlive the parse. A default captured for the help is the value the variable holds
// when its option is added, so it has to be set before. The five numeric settings have no range
// check here; ValidateSettings makes those checks.
void AddSettingsOptions(CLI::App* command, AnalysisSettings& s, std::string* compare) {
  command->add_option("--ring-size", s.ringSize, "Samples in the ring buffer the job reads")->capture_default_str();
  command->add_option("--frame-rate", s.frameRate, "Analyses per second")->capture_default_str();
  command->add_option("--target-rate", s.targetSampleRate, "Analysis sample rate in Hz")->capture_default_str();
  command->add_option("--mel-channels", s.melChannels, "Mel channels")->capture_default_str();
  command->add_option("--coefficients", s.coefficients, "Cepstral coefficients kept")->capture_default_str();
  if (compare != nullptr)
    command->add_option("--compare", *compare, "Comparison with the profiles: l1, l2 or cosine")
        ->check(CLI::IsMember({"l1", "l2", "cosine"}))
        ->capture_default_str();
}

void AddNormalizeOption(CLI::App* command, std::string& normalize, const std::string& byDefault) {
  // byDefault is text for the help and does not set normalize. The check runs on a value that is
  // given, so an empty string can stay as the sign that the option was left out.
  auto* option = command->add_option("--normalize", normalize,
                                     "Standardise with the profile's means and deviations (profile) or with those of the "
                                     "speech's own voiced frames (speech); default: " + byDefault);
  option->check(CLI::IsMember({"profile", "speech"}));
}

void AddMergeOption(CLI::App* command, std::string& merge) {
  command->add_option("--merge", merge, "A phoneme's score from its templates' scores: their sum or the best")
      ->check(CLI::IsMember({"sum", "best"}))
      ->capture_default_str();
}

Normalization NormalizationFromName(const std::string& name) {
  // An empty name gives Profile too, so a command whose default is speech must settle the empty
  // value before this call.
  return name == "speech" ? Normalization::Speech : Normalization::Profile;
}

void AddVoicedLevelOption(CLI::App* command, double& voicedLevel) {
  command->add_option("--voiced-level", voicedLevel, "Voiced frames reach this fraction of the loudest frame's volume")
      ->check(FiniteRange(0.0, 1.0))
      ->capture_default_str();
}

void AddJobsOption(CLI::App* command, int& jobs) {
  command->add_option("-j,--jobs", jobs, "Files analysed at once, 0 = one per processor")
      ->check(WholeRange(0, 1024))
      ->capture_default_str();
}

CLI::Option* AddProfileOption(CLI::App* command, std::string& profile, const std::string& description) {
  // Replaces what the caller's string held, so this must come before the parse.
  profile = DefaultProfilePath();
  // the default's path is not shown: it is the build's or the install's, which a man page must not name
  return command->add_option("-p,--profile", profile, description + "; default: share/rerez/default_profile.json, installed with rerez");
}

Profile ReadChosenProfile(const std::string& path) {
  // The paths are compared as text: the installed profile spelt another way skips this step and
  // goes straight to ReadProfile.
  if (path == DefaultProfilePath()) RequireDefaultProfile();
  return ReadProfile(path);
}

}  // namespace rerez::tool
