// evaluate_command.cpp: rerez evaluate, how well a profile recognises labelled recordings, and
// with --leave-one-voice-out how well profiles recognise voices they never heard.
#include <ostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tools/rerez/commands.h"
#include "tools/rerez/common/build_option.h"
#include "tools/rerez/common/file_jobs.h"
#include "tools/rerez/common/name_list.h"
#include "tools/rerez/common/output_format.h"
#include "tools/rerez/common/output_paths.h"
#include "tools/rerez/common/tool_error.h"
#include "tools/rerez/lipsync/analysis_options.h"
#include "tools/rerez/lipsync/calibration_options.h"
#include "tools/rerez/lipsync/evaluation_report.h"
#include "tools/rerez/lipsync/lipsync_analysis.h"
#include "tools/rerez/lipsync/manifest.h"
#include "tools/rerez/pictures/confusion_picture.h"
#include "tools/rerez/pictures/picture_file.h"

namespace rerez::tool {
namespace {

// Scores labelled recordings against phoneme profiles in two passes over the same takes.
// AddEvaluateCommand binds the command line to a shared EvaluateOptions, and RunEvaluate checks
// options and manifest before it decodes audio. The first pass gathers coefficients without
// scores; from them come the statistics of each voice and, with --leave-one-voice-out, a profile
// per voice. The second pass scores the takes, and an Evaluation counts the frames for the
// picture, the CSV and the printed tables. takes, voiceOf and scored share the manifest's order;
// speech is indexed by voice, and so is profiles unless one profile was given, which is then entry
// 0.
struct EvaluateOptions {
  std::string manifest;
  std::string profile;
  CLI::Option* profileOption = nullptr;
  bool leaveOneVoiceOut = false;
  std::string csv;
  std::string picture;
  TemplatesOption templates;
  std::string normalize;  // empty: the profile's, or speech for the profiles made here
  std::string merge = TemplateMergeName(kDefaultMerge);
  double voicedLevel = kDefaultVoicedLevel;
  int jobs = 0;
  AnalysisSettings settings;
  std::string compare = "cosine";
  BuildOption build;
};

// Returns 1 when either pass reports a file error, so the tables are not made from part of the
// manifest; bad options and a bad manifest leave as exceptions.
int RunEvaluate(EvaluateOptions& o) {
  // The option is bound to text, so the settings get their compare method only here, ahead of
  // everything that reads them.
  o.settings.compareMethod = CompareMethodFromName(o.compare);
  ValidateSettings(o.settings);
  const host::Build build = o.build.Get();
  const TemplateCount templates = o.templates.Get();
  if (o.leaveOneVoiceOut && o.profileOption->count() > 0)
    throw UsageError("--profile and --leave-one-voice-out: the profiles are calibrated from the manifest's other voices");
  if (!o.picture.empty()) CheckPictureExtension("--picture", o.picture);
  CheckOutputForm({"--csv", ".csv"}, "", o.csv);
  const std::vector<ManifestEntry> entries = ReadManifest(o.manifest);

  std::vector<std::string> voices, manifestPhonemes;
  std::vector<size_t> voiceOf;
  for (const ManifestEntry& e : entries) {
    // Nothing else fills voices, so the call appends a name it has not met: voices a, b, a give
    // voiceOf 0, 1, 0.
    voiceOf.push_back(IndexOfName(voices, e.voice));
    IndexOfName(manifestPhonemes, e.phoneme);
  }
  std::vector<std::string> inputs = {o.manifest};
  for (const ManifestEntry& e : entries) inputs.push_back(e.file);

  // the profiles: the one given, or per voice one calibrated from every other voice
  std::vector<Profile> profiles;
  Normalization normalize = NormalizationFromName(o.normalize.empty() ? "speech" : o.normalize);
  std::vector<std::string> phonemes = manifestPhonemes;
  if (o.leaveOneVoiceOut) {
    if (voices.size() < 2) throw ToolError("'" + o.manifest + "': --leave-one-voice-out needs recordings of at least two voices");
  } else {
    inputs.push_back(o.profile);
    profiles.push_back(ReadChosenProfile(o.profile));
    CheckProfileSettings(profiles[0], o.profile, o.settings);
    if (o.normalize.empty()) normalize = profiles[0].normalize;
    phonemes.clear();
    for (const PhonemeProfile& ph : profiles[0].phonemes) phonemes.push_back(ph.name);
    // Every label has to be found here, because the lookup that feeds the evaluation runs through
    // phonemes without a bound. With --leave-one-voice-out the list is the manifest's own, so the
    // labels are in it anyway.
    for (const ManifestEntry& e : entries) {
      size_t known = 0;
      while (known < phonemes.size() && phonemes[known] != e.phoneme) ++known;
      if (known == phonemes.size())
        throw ToolError(o.manifest + ":" + std::to_string(e.line) + ": phoneme '" + e.phoneme + "' is not in the profile '" +
                        o.profile + "' (" + JoinNames(phonemes) + ")");
    }
  }
  std::vector<std::string> outputs;
  if (!o.csv.empty()) outputs.push_back(o.csv);
  if (!o.picture.empty()) outputs.push_back(o.picture);
  CheckOutputs(inputs, outputs);

  // first pass: every recording's coefficients, for calibration and for each voice's statistics
  AnalysisRequest request;
  // The request has no profile yet, so the first pass yields coefficients and voiced flags but no
  // phonemes.
  request.settings = o.settings;
  request.voicedLevel = o.voicedLevel;
  request.build = build;
  std::vector<CalibrationTake> takes;
  for (const ManifestEntry& e : entries) takes.push_back(CalibrationTake{e.phoneme, e.file, e.voice, {}});
  std::vector<std::string> errors = ForEachFile(static_cast<int>(takes.size()), o.jobs, "evaluate", [&](host::Host& lane, int i) {
    // Each job writes only to its own element and takes is not resized meanwhile, so the workers
    // need no lock.
    CalibrationTake& take = takes[static_cast<size_t>(i)];
    take.frames = AnalyseAudio(lane, ReadMonoAudio(take.file), take.file, request).frames;
  });
  if (PrintFileErrors("evaluate", errors)) return 1;
  const std::vector<CoefficientStatistics> speech =
      VoiceStatistics(takes, voiceOf, voices.size(), static_cast<size_t>(o.settings.coefficients));
  if (o.leaveOneVoiceOut)
    for (size_t v = 0; v < voices.size(); ++v) {
      std::vector<CalibrationTake> others;
      // Only the takes of the other voices are pooled. A phoneme that voice v alone recorded is
      // therefore missing from profile v, and none of its frames can count as right.
      for (size_t t = 0; t < takes.size(); ++t)
        if (voiceOf[t] != v) others.push_back(takes[t]);
      profiles.push_back(Calibrate(others, o.settings, CalibrationOptions{normalize, templates}));
    }

  // second pass: each recording scored against its profile, standardised by its voice's speech
  request.normalize = normalize;
  request.merge = TemplateMergeFromName(o.merge);
  std::vector<Timeline> scored(takes.size());
  errors = ForEachFile(static_cast<int>(takes.size()), o.jobs, "evaluate", [&](host::Host& lane, int i) {
    const size_t t = static_cast<size_t>(i);
    // A copy per job, since the profile and speech pointers differ between takes that are analysed
    // at the same time.
    AnalysisRequest r = request;
    r.profile = &profiles[o.leaveOneVoiceOut ? voiceOf[t] : 0];
    // A take holds a single phoneme, so standardising it by its own mean would remove much of what
    // sets that phoneme apart. The voice's statistics over its takes avoid this, and passing them
    // also spares AnalyseAudio its gathering pass.
    r.speech = &speech[voiceOf[t]];
    scored[t] = AnalyseAudio(lane, ReadMonoAudio(takes[t].file), takes[t].file, r);
    for (TimelineFrame& f : scored[t].frames) f.mfcc.clear(), f.scores.clear();
  });
  if (PrintFileErrors("evaluate", errors)) return 1;

  Evaluation evaluation(phonemes, voices);
  for (size_t t = 0; t < takes.size(); ++t) {
    size_t label = 0;
    while (phonemes[label] != takes[t].phoneme) ++label;
    evaluation.AddFrames(voiceOf[t], label, scored[t].frames, scored[t].phonemes);
  }
  // the files first: a reader of standard output that stops early (a pager quit) ends the command,
  // and must not cost the files asked for
  if (!o.picture.empty()) WriteConfusionPicture(evaluation, o.picture);
  if (!o.csv.empty() && o.csv != "-") WriteTextOutput(o.csv, [&](std::ostream& out) { WriteEvaluationCsv(evaluation, out); });
  // standard output holds the CSV alone when it goes there, as every output to '-' does
  if (o.csv == "-")
    WriteTextOutput("-", [&](std::ostream& out) { WriteEvaluationCsv(evaluation, out); });
  else
    WriteTextOutput("-", [&](std::ostream& out) { PrintEvaluation(evaluation, out); });
  return 0;
}

}  // namespace

// The options bind to fields of *o, which must still exist when the command line is parsed and
// run; the returned lambda holds a shared_ptr and so keeps them alive after this function returns.
Command AddEvaluateCommand(CLI::App& app) {
  auto o = std::make_shared<EvaluateOptions>();
  CLI::App* e = app.add_subcommand("evaluate", "How often a profile finds the labelled phoneme in recordings listed in a manifest");
  e->add_option("manifest", o->manifest, "CSV of recordings: file,phoneme,voice")->required();
  // The option itself is kept because its count() tells whether --profile was given, which
  // RunEvaluate needs to refuse it beside --leave-one-voice-out.
  o->profileOption = AddProfileOption(e, o->profile, "Phoneme profile to evaluate");
  e->add_flag("--leave-one-voice-out", o->leaveOneVoiceOut,
              "Score each voice against a profile calibrated from all the other voices of the manifest (not --profile)");
  e->add_option("--csv", o->csv, "Write both tables as CSV: table,row,column,frames,share");
  e->add_option("--picture", o->picture, "Draw the confusion matrix (.png or .svg)");
  o->templates.Add(e);
  AddNormalizeOption(e, o->normalize, "the profile's, speech with --leave-one-voice-out");
  AddMergeOption(e, o->merge);
  AddVoicedLevelOption(e, o->voicedLevel);
  AddJobsOption(e, o->jobs);
  AddSettingsOptions(e, o->settings, &o->compare);
  o->build.Add(e);
  return {e, [o] { return RunEvaluate(*o); }};
}

}  // namespace rerez::tool
