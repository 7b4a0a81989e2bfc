// analyze_command.cpp: rerez analyze, lip-sync timelines or mouth cues of sound files, and pictures.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/rerez/commands.h"
#include "tools/rerez/common/build_option.h"
#include "tools/rerez/common/file_jobs.h"
#include "tools/rerez/common/finite_range.h"
#include "tools/rerez/common/output_format.h"
#include "tools/rerez/common/output_paths.h"
#include "tools/rerez/common/tool_error.h"
#include "tools/rerez/cues/cue_builder.h"
#include "tools/rerez/cues/cue_options.h"
#include "tools/rerez/cues/timeline_writer.h"
#include "tools/rerez/lipsync/analysis_options.h"
#include "tools/rerez/lipsync/lipsync_analysis.h"
#include "tools/rerez/pictures/picture_file.h"
#include "tools/rerez/pictures/texture_pictures.h"
#include "tools/rerez/pictures/timeline_plot.h"

namespace rerez::tool {
namespace {

// Runs the analyze command: each sound file is read, analysed into a timeline, and written as that
// timeline or as mouth cues, with optional pictures drawn from the same timeline.
// AddAnalyzeCommand binds the command line to one AnalyzeOptions, which RunAnalyze reads once
// parsing is done. RunAnalyze first settles the output form, the cue request, the profile and the
// paths, so that a bad option stops the run before any sound is analysed. Only then does it hand
// the files to ForEachFile, where each job finds its input, paths and dialog by the same index.
struct AnalyzeOptions {
  std::vector<std::string> files;
  std::string profile;
  std::string output;
  bool csv = false;
  bool mfcc = false;
  std::string strip;
  std::string heatmap;
  std::string plot;
  int32_t stripHeight = 48;
  float blendRate = 0.5f;
  int32_t heatmapRowHeight = 4;
  double voicedLevel = kDefaultVoicedLevel;
  int jobs = 0;
  AnalysisSettings settings;
  // RunAnalyze turns this name into settings.compareMethod, overwriting the default the settings
  // start with.
  std::string compare = "cosine";
  std::string normalize;  // empty: the one the profile was made for
  std::string merge = TemplateMergeName(kDefaultMerge);
  BuildOption build;
  CueOptions cues;
  // Kept so that RunAnalyze can tell whether the flag itself was given: -o out.csv sets csv too,
  // but leaves this option's count at 0.
  CLI::Option* csvOption = nullptr;
  CLI::Option* mfccOption = nullptr;
};

// What analyze writes: what --csv or --cues asks for, else what the one output's extension names
// (.json the timeline, .csv it as CSV, .tsv, .xml or .dat those cues), set in o.csv or
// o.cues.format. True when the name chose cues.
bool ChooseForm(AnalyzeOptions& o) {
  // the timeline as JSON, as CSV, then the cue formats: a name chooses the first of its extension
  std::vector<OutputForm> forms = {{"analyze", ".json"}, {"--csv", ".csv"}};
  const std::vector<CueFormat>& cueFormats = CueFormats();
  for (const CueFormat& f : cueFormats) forms.push_back({"--cues " + std::string(f.name), Extension(f.suffix)});
  std::optional<size_t> asked;
  // The format's place in the list comes from subtracting pointers, so CueFormatNamed must return
  // an element of the CueFormats() list itself. The first cue format gives 2 + 0, after the two
  // timeline forms. Being tested first, a cue format wins over --csv here.
  if (!o.cues.format.empty()) asked = 2 + static_cast<size_t>(&CueFormatNamed(o.cues.format) - cueFormats.data());
  else if (o.csv) asked = 1;
  // With several inputs -o is a directory, whose name says nothing about the form, so an empty
  // name is passed instead.
  const size_t form = ChooseOutputForm(forms, asked, "-o", o.files.size() > 1 ? "" : o.output);
  // A form that was asked for is already in the options, so nothing is left to set, and false
  // keeps later messages from blaming the file name.
  if (asked) return false;
  if (form == 1) o.csv = true;
  if (form >= 2) o.cues.format = cueFormats[form - 2].name;
  return form >= 2;
}

int RunAnalyze(AnalyzeOptions& o) {
  o.settings.compareMethod = CompareMethodFromName(o.compare);
  ValidateSettings(o.settings);
  const host::Build build = o.build.Get();
  // Has to come before ResolveCueOptions, as it may fill in o.cues.format from the extension of
  // -o.
  const bool namedCues = ChooseForm(o);
  const CueRequest cues = ResolveCueOptions(o.cues, o.files.size());
  // Cues have no place for CSV or coefficients, so these flags are refused rather than ignored.
  // The message depends on whether the file name or --cues led to the cues.
  for (const CLI::Option* option : {o.csvOption, o.mfccOption})
    if (cues.format != nullptr && option->count() > 0)
      throw UsageError(option->get_name() + ": is for the timeline, " +
                       (namedCues ? "but -o '" + o.output + "' names a file of cues" : "which --cues replaces"));
  const Profile profile = ReadChosenProfile(o.profile);
  CheckProfileSettings(profile, o.profile, o.settings);
  if (cues.format != nullptr) {
    std::vector<std::string> names;
    for (const PhonemeProfile& p : profile.phonemes) names.push_back(p.name);
    // Called only for its error: a phoneme the mapping lacks ends the run here instead of failing
    // in every file's job.
    ShapesOfPhonemes(cues.mapping, names);
  }

  const bool several = o.files.size() > 1;
  if (std::count(o.files.begin(), o.files.end(), "-") > 1) throw UsageError("standard input ('-') can be read only once");
  // Collects every file the run reads, with the profile, dialogs and mapping file added below, for
  // CheckOutputs to hold against the files to be written.
  std::vector<std::string> inputs = o.files, outputs;
  inputs.push_back(o.profile);
  if (!o.plot.empty()) CheckPictureExtension("--plot", o.plot);
  inputs.insert(inputs.end(), o.cues.dialogs.begin(), o.cues.dialogs.end());
  if (cues.format != nullptr && NamesMappingFile(o.cues.mapping)) inputs.push_back(o.cues.mapping);
  struct FileOutputs {
    std::string result, strip, heatmap, plot;  // result: the timeline or the cues
  };
  std::vector<FileOutputs> paths;
  for (const std::string& file : o.files) {
    FileOutputs p{cues.format != nullptr ? OutputPath(file, o.output, several, cues.format->suffix)
                                         : TimelinePath(file, o.output, several, o.csv),
                  "", "", ""};
    outputs.push_back(p.result);
    // The assignment inside the call stores the path for the job and lists it for the check at
    // once. Without --strip the path stays empty, which the job later takes as no strip wanted;
    // the heatmap and the plot work the same way.
    if (!o.strip.empty()) outputs.push_back(p.strip = PicturePath(o.strip, file, several));
    if (!o.heatmap.empty()) outputs.push_back(p.heatmap = PicturePath(o.heatmap, file, several));
    if (!o.plot.empty()) outputs.push_back(p.plot = PicturePath(o.plot, file, several));
    paths.push_back(p);
  }
  CheckOutputs(inputs, outputs);
  if (!o.strip.empty()) CheckTextureExtension("--strip", o.strip);
  if (!o.heatmap.empty()) CheckTextureExtension("--heatmap", o.heatmap);

  AnalysisRequest request;
  request.settings = o.settings;
  // The request only points at the profile, which must therefore outlive the jobs; both are locals
  // of this function, and ForEachFile returns before they go.
  request.profile = &profile;
  request.normalize = o.normalize.empty() ? profile.normalize : NormalizationFromName(o.normalize);
  request.merge = TemplateMergeFromName(o.merge);
  request.voicedLevel = o.voicedLevel;
  request.build = build;
  std::vector<std::string> errors;
  {
    // the bar ends its line before the errors are printed
    AnalysisProgress progress("analyze", o.files);
    request.progress = progress.progress();
    // The callback may serve several files at once, so it keeps its results in locals and only
    // reads the captured options, paths and request. The progress is the one shared object it
    // reports to.
    errors = ForEachFile(static_cast<int>(o.files.size()), o.jobs, [&](host::Host& lane, int i) {
      const std::string& file = o.files[static_cast<size_t>(i)];
      const FileOutputs& p = paths[static_cast<size_t>(i)];
      const MonoAudio audio = ReadMonoAudio(file);
      progress.Read(static_cast<size_t>(i), audio);
      const Timeline timeline = AnalyseAudio(lane, audio, file, request);
      std::vector<TrackSegment> cueSegments;
      if (cues.format != nullptr) {
        // Dialogs are matched to sound files by position, so the list must be empty or hold one
        // entry per input.
        const DialogHints* dialog = cues.dialogs.empty() ? nullptr : &cues.dialogs[static_cast<size_t>(i)];
        const CueTrack track = BuildCueTrack(timeline, cues.mapping, o.cues.rules, dialog);
        WriteTextOutput(p.result, [&](std::ostream& out) { cues.format->write(track, out); });
        cueSegments = CueSegments(track, cues.mapping, timeline.phonemes);
      } else {
        WriteTextOutput(p.result, [&](std::ostream& out) {
          if (o.csv) WriteTimelineCsv(timeline, o.mfcc, out);
          else WriteTimelineJson(timeline, o.mfcc, out);
        });
      }
      if (!p.strip.empty()) WriteStrip(lane, build, timeline, o.stripHeight, o.blendRate, p.strip);
      if (!p.heatmap.empty()) WriteHeatmap(lane, build, timeline, o.heatmapRowHeight, p.heatmap);
      // The plot gets a null pointer, not an empty list, when no cues were made, so it can tell a
      // timeline run from a track without segments.
      if (!p.plot.empty()) DrawTimelinePlot(timeline, &audio, cues.format != nullptr ? &cueSegments : nullptr, p.plot);
    });
  }
  return PrintFileErrors("analyze", errors) ? 1 : 0;
}

}  // namespace

// CLI11 keeps references to the option fields and fills them while parsing, after this function
// has returned. The shared pointer copied into the returned callback keeps them alive until the
// command has run.
Command AddAnalyzeCommand(CLI::App& app) {
  auto o = std::make_shared<AnalyzeOptions>();
  CLI::App* a = app.add_subcommand("analyze", "Lip-sync timelines of sound files (WAV, FLAC, Ogg), replayed as an engine feeds the job");
  a->add_option("files", o->files, "Sound files; - reads one from standard input")->required();
  AddProfileOption(a, o->profile, "Phoneme profile made by calibrate");
  a->add_option("-o,--output", o->output,
                "Timeline or cue file (one input; - for standard output) or existing directory (several); without --csv "
                "or --cues the file's extension chooses: .json the timeline, .csv the timeline as CSV, .tsv, .xml or .dat "
                "those cues; default: beside each input as NAME.timeline.json, standard output for standard input");
  o->csvOption = a->add_flag("--csv", o->csv, "Write the timeline as CSV instead of JSON (as -o FILE.csv does)");
  o->mfccOption = a->add_flag("--mfcc", o->mfcc, "Include the coefficients of every frame in the timeline");
  a->add_option("--plot", o->plot,
                "Draw a timeline plot to read (time axis, waveform, phoneme scores and labels) into this PNG or SVG");
  a->add_option("--strip", o->strip, "Draw the phoneme strip texture (one column per frame, for engines) into this PNG");
  a->add_option("--heatmap", o->heatmap, "Draw the coefficient heatmap texture (one column per frame) into this PNG");
  a->add_option("--strip-height", o->stripHeight, "Rows of the strip")->check(CLI::Range(1, 4096))->capture_default_str();
  a->add_option("--blend-rate", o->blendRate, "Strip colour smoothing, 1 = none")->check(FiniteRange(0.0, 1.0))->capture_default_str();
  a->add_option("--heatmap-row", o->heatmapRowHeight, "Rows per coefficient in the heatmap")->check(CLI::Range(1, 256))->capture_default_str();
  // Only the help text is given here; the option stays empty when not used, and RunAnalyze then
  // takes the profile's own normalization.
  AddNormalizeOption(a, o->normalize, "what the profile was made for");
  AddMergeOption(a, o->merge);
  AddVoicedLevelOption(a, o->voicedLevel);
  AddJobsOption(a, o->jobs);
  AddSettingsOptions(a, o->settings, &o->compare);
  AddCueOptions(a, o->cues);
  o->build.Add(a);
  return {a, [o] { return RunAnalyze(*o); }};
}

}  // namespace rerez::tool
