// calibrate_command.cpp: rerez calibrate, a phoneme profile from recordings of each phoneme by
// one or many voices.
#include <memory>
#include <string>
#include <vector>

#include "tools/rerez/commands.h"
#include "tools/rerez/common/build_option.h"
#include "tools/rerez/common/file_jobs.h"
#include "tools/rerez/common/located_json.h"
#include "tools/rerez/common/output_format.h"
#include "tools/rerez/common/output_paths.h"
#include "tools/rerez/common/tool_error.h"
#include "tools/rerez/lipsync/analysis_options.h"
#include "tools/rerez/lipsync/calibration_options.h"
#include "tools/rerez/lipsync/lipsync_analysis.h"
#include "tools/rerez/lipsync/manifest.h"

namespace rerez::tool {
namespace {

// Runs the calibrate command, which makes a phoneme profile from recordings. RunCalibrate gathers
// takes from the NAME=FILE pairs and the manifest into one list, checks the output, and analyses
// the takes as parallel jobs that fill in their frames. Calibrate then sees all takes together,
// and the profile is written last.
struct CalibrateOptions {
  std::vector<std::string> phonemes;  // NAME=FILE
  std::string manifest;
  std::string output;
  TemplatesOption templates;
  std::string normalize = "speech";
  double voicedLevel = kDefaultVoicedLevel;
  int jobs = 0;
  AnalysisSettings settings;
  BuildOption build;
};

int RunCalibrate(CalibrateOptions& o) {
  ValidateSettings(o.settings);
  const host::Build build = o.build.Get();
  std::vector<CalibrationTake> takes;
  std::vector<std::string> inputs;
  for (const std::string& pair : o.phonemes) {
    const size_t eq = pair.find('=');
    // The split is at the first '=', so a file name may contain one but a phoneme name may not:
    // A=a=b.wav is phoneme A from a=b.wav. An empty name or an empty file is refused.
    if (eq == 0 || eq == std::string::npos || eq + 1 == pair.size())
      throw UsageError("--phoneme '" + pair + "': expected NAME=FILE");
    if (!IsUtf8(pair.substr(0, eq))) throw UsageError("--phoneme '" + pair + "': the name is not valid UTF-8");
    // These takes have an empty voice name, so Calibrate counts them all as one unnamed voice,
    // together with manifest rows whose voice is empty.
    takes.push_back(CalibrationTake{pair.substr(0, eq), pair.substr(eq + 1), "", {}});
    inputs.push_back(takes.back().file);
  }
  if (!o.manifest.empty()) {
    inputs.push_back(o.manifest);
    for (const ManifestEntry& e : ReadManifest(o.manifest)) {
      takes.push_back(CalibrationTake{e.phoneme, e.file, e.voice, {}});
      inputs.push_back(e.file);
    }
  }
  if (takes.empty()) throw UsageError("calibrate needs recordings: --phoneme NAME=FILE or --manifest FILE.csv");
  const CalibrationOptions options{NormalizationFromName(o.normalize), o.templates.Get()};
  CheckOutputForm({"calibrate", ".json"}, "-o", o.output);
  CheckOutputs(inputs, {o.output});

  // No profile is set: the frames are wanted for their coefficients, from which the profile has
  // yet to be made.
  AnalysisRequest request;
  request.settings = o.settings;
  request.voicedLevel = o.voicedLevel;
  request.build = build;
  const std::vector<std::string> errors =
      ForEachFile(static_cast<int>(takes.size()), o.jobs, "calibrate", [&](host::Host& lane, int i) {
        // Each job changes only its own take, and the list does not grow while jobs run, so this
        // reference stays valid.
        CalibrationTake& take = takes[static_cast<size_t>(i)];
        take.frames = AnalyseAudio(lane, ReadMonoAudio(take.file), take.file, request).frames;
      });
  // One failed recording ends the run without a profile, as a take with no frames would silently
  // shift the statistics of its voice and phoneme.
  if (PrintFileErrors("calibrate", errors)) return 1;
  const Profile profile = Calibrate(takes, o.settings, options);
  // Written only once Calibrate has returned, so an error it throws comes before the output is
  // touched.
  WriteTextOutput(o.output, [&](std::ostream& out) { WriteProfile(profile, out); });
  return 0;
}

}  // namespace

Command AddCalibrateCommand(CLI::App& app) {
  auto o = std::make_shared<CalibrateOptions>();
  CLI::App* c = app.add_subcommand("calibrate", "Build a phoneme profile from recordings of each phoneme by one or many voices");
  c->add_option("--phoneme", o->phonemes, "NAME=FILE, one recording of one phoneme (repeat; a name may repeat)");
  c->add_option("--manifest", o->manifest, "CSV of recordings: file,phoneme,voice");
  o->templates.Add(c);
  AddNormalizeOption(c, o->normalize, "speech, each voice by its own frames");
  c->add_option("-o,--output", o->output, "Profile file to write (JSON)")->required();
  AddVoicedLevelOption(c, o->voicedLevel);
  AddJobsOption(c, o->jobs);
  // The null leaves out --compare, so the settings keep their default compare method.
  AddSettingsOptions(c, o->settings, nullptr);
  o->build.Add(c);
  return {c, [o] { return RunCalibrate(*o); }};
}

}  // namespace rerez::tool
