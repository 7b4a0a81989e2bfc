// main.cpp: the rerez command line: info, analyze, calibrate and springbone.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "host/host.h"
#include "tools/rerez/file_jobs.h"
#include "tools/rerez/lipsync_analysis.h"
#include "tools/rerez/located_json.h"
#include "tools/rerez/output_paths.h"
#include "tools/rerez/spring_run.h"
#include "tools/rerez/tool_error.h"

#ifndef REREZ_TOOL_DATA_DIR
#define REREZ_TOOL_DATA_DIR "."
#endif

namespace rerez::tool {
namespace {

// one line per file that failed, as "rerez COMMAND: message"; whether any did
bool PrintFileErrors(const char* command, const std::vector<std::string>& errors) {
  bool failed = false;
  for (const std::string& e : errors)
    if (!e.empty()) std::fprintf(stderr, "rerez %s: %s\n", command, e.c_str()), failed = true;
  return failed;
}

// --build: which kernels the tool calls (the exported entries, or one build's kernels directly)
struct BuildOption {
  std::string name = "dispatch";
  void Add(CLI::App* command) {
    command->add_option("--build", name, "Kernels to call: dispatch (the build chosen at start-up), sse2 or avx2")
        ->check(CLI::IsMember({"dispatch", "sse2", "avx2"}))
        ->capture_default_str();
  }
  host::Build Get() const {
    if (name == "sse2") return host::Build::Sse2;
    if (name != "avx2") return host::Build::Dispatch;
    if (!host::ProcessorHasAvx2Build()) throw UsageError("--build avx2: this processor does not run the AVX2 build");
    return host::Build::Avx2;
  }
};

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

// ---- info ----------------------------------------------------------------------------------------

int RunInfo() {
  host::Host host;
  const int level = host::ProcessorLevel();
  const char* forced = std::getenv("REREZ_FORCE_BUILD");
  const bool forcedSse2 = forced != nullptr && std::string(forced) == "sse2";
  std::printf("library:         %s\n", host.library().path().c_str());
  std::printf("processor level: %d\n", level);
  std::printf("chosen build:    %s%s\n", host::ProcessorHasAvx2Build() && !forcedSse2 ? "avx2" : "sse2", forcedSse2 ? " (forced)" : "");
  std::printf("NativeProbe:     %d\n", host.Fn<host::entries::NativeProbe>()());
  std::printf("entries:\n");
  for (const host::EntryInfo& e : host::kEntries)
    std::printf("  %2d  %s  kind %c  %-3s %s\n", e.number, e.id, e.kind, e.serviceSet, e.name);
  return 0;
}

// ---- analyze -------------------------------------------------------------------------------------

struct AnalyzeOptions {
  std::vector<std::string> files;
  std::string profile = std::string(REREZ_TOOL_DATA_DIR) + "/default_profile.json";
  std::string output;
  bool csv = false;
  bool mfcc = false;
  std::string strip;
  std::string heatmap;
  int32_t stripHeight = 48;
  float blendRate = 0.5f;
  int32_t heatmapRowHeight = 4;
  double voicedLevel = kDefaultVoicedLevel;
  int jobs = 0;
  AnalysisSettings settings;
  std::string compare = "cosine";
  BuildOption build;
};

int RunAnalyze(AnalyzeOptions& o) {
  o.settings.compareMethod = CompareMethodFromName(o.compare);
  ValidateSettings(o.settings);
  const host::Build build = o.build.Get();
  const Profile profile = ReadProfile(o.profile);
  CheckProfileSettings(profile, o.profile, o.settings);

  const bool several = o.files.size() > 1;
  std::vector<std::string> inputs = o.files, outputs;
  inputs.push_back(o.profile);
  struct FileOutputs {
    std::string timeline, strip, heatmap;
  };
  std::vector<FileOutputs> paths;
  for (const std::string& file : o.files) {
    FileOutputs p{TimelinePath(file, o.output, several, o.csv), "", ""};
    outputs.push_back(p.timeline);
    if (!o.strip.empty()) outputs.push_back(p.strip = PicturePath(o.strip, file, several));
    if (!o.heatmap.empty()) outputs.push_back(p.heatmap = PicturePath(o.heatmap, file, several));
    paths.push_back(p);
  }
  CheckOutputs(inputs, outputs);

  AnalysisRequest request;
  request.settings = o.settings;
  request.profile = &profile;
  request.voicedLevel = o.voicedLevel;
  request.build = build;
  const std::vector<std::string> errors =
      ForEachFile(static_cast<int>(o.files.size()), o.jobs, "analyze", [&](host::Host& lane, int i) {
        const std::string& file = o.files[static_cast<size_t>(i)];
        const FileOutputs& p = paths[static_cast<size_t>(i)];
        const Timeline timeline = AnalyseAudio(lane, ReadMonoAudio(file), file, request);
        WriteTextOutput(p.timeline, [&](std::ostream& out) {
          if (o.csv) WriteTimelineCsv(timeline, o.mfcc, out);
          else WriteTimelineJson(timeline, o.mfcc, out);
        });
        if (!p.strip.empty()) WriteStrip(lane, build, timeline, o.stripHeight, o.blendRate, p.strip);
        if (!p.heatmap.empty()) WriteHeatmap(lane, build, timeline, o.heatmapRowHeight, p.heatmap);
      });
  return PrintFileErrors("analyze", errors) ? 1 : 0;
}

// ---- calibrate -----------------------------------------------------------------------------------

struct CalibrateOptions {
  std::vector<std::string> phonemes;  // NAME=FILE
  std::string output;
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
    if (eq == 0 || eq == std::string::npos || eq + 1 == pair.size())
      throw UsageError("--phoneme '" + pair + "': expected NAME=FILE");
    if (!IsUtf8(pair.substr(0, eq))) throw UsageError("--phoneme '" + pair + "': the name is not valid UTF-8");
    takes.push_back(CalibrationTake{pair.substr(0, eq), pair.substr(eq + 1), {}});
    inputs.push_back(takes.back().file);
  }
  CheckOutputs(inputs, {o.output});

  AnalysisRequest request;
  request.settings = o.settings;
  request.voicedLevel = o.voicedLevel;
  request.build = build;
  const std::vector<std::string> errors =
      ForEachFile(static_cast<int>(takes.size()), o.jobs, "calibrate", [&](host::Host& lane, int i) {
        CalibrationTake& take = takes[static_cast<size_t>(i)];
        take.frames = AnalyseAudio(lane, ReadMonoAudio(take.file), take.file, request).frames;
      });
  if (PrintFileErrors("calibrate", errors)) return 1;
  const Profile profile = Calibrate(takes, o.settings);
  WriteTextOutput(o.output, [&](std::ostream& out) { WriteProfile(profile, out); });
  return 0;
}

// ---- springbone ----------------------------------------------------------------------------------

struct SpringboneOptions {
  std::string scene;
  std::string output;
  std::string picture;
  int32_t steps = 120;
  double timeStep = 1.0 / 60.0;
  int32_t moments = 5;
  std::string view = "z";
  BuildOption build;
};

int RunSpringbone(SpringboneOptions& o) {
  if (o.output.empty()) o.output = (std::filesystem::path(o.scene).parent_path() /
                                    (std::filesystem::path(o.scene).stem().string() + ".trajectories.csv")).string();
  std::vector<std::string> outputs{o.output};
  if (!o.picture.empty()) outputs.push_back(o.picture);
  CheckOutputs({o.scene}, outputs);
  SpringRunRequest request;
  request.steps = o.steps;
  request.timeStep = static_cast<float>(o.timeStep);
  request.build = o.build.Get();
  request.moments = o.moments;
  request.horizontalAxis = o.view == "x" ? 0 : 2;
  const SceneDescription scene = ReadScene(o.scene);
  SpringRun run;
  WriteTextOutput(o.output, [&](std::ostream& out) {
    WriteTrajectoriesHeader(out);
    run = RunSpringScene(scene, request, [&](const SpringRun& sofar, int32_t step, const SpringState& state) {
      WriteTrajectoriesRows(scene, sofar, step, state, out);
    });
  });
  if (!o.picture.empty()) DrawSpringPicture(scene, run, request, o.picture);
  return 0;
}

}  // namespace

int Main(int argc, char** argv) {
  CLI::App app{"rerez: lip-sync analysis and spring bones from the command line, through the rerez library"};
  app.require_subcommand(1);

  CLI::App* info = app.add_subcommand("info", "Processor level, chosen build, the library's entries and NativeProbe");

  AnalyzeOptions analyze;
  CLI::App* a = app.add_subcommand("analyze", "Lip-sync timelines of sound files (WAV, FLAC, Ogg), replayed as an engine feeds the job");
  a->add_option("files", analyze.files, "Sound files")->required();
  a->add_option("-p,--profile", analyze.profile, "Phoneme profile made by calibrate")->capture_default_str();
  a->add_option("-o,--output", analyze.output,
                "Timeline file (one input) or directory (several); default: beside each input as NAME.timeline.json");
  a->add_flag("--csv", analyze.csv, "Write CSV instead of JSON");
  a->add_flag("--mfcc", analyze.mfcc, "Include the coefficients of every frame");
  a->add_option("--strip", analyze.strip, "Draw the phoneme strip into this PNG");
  a->add_option("--heatmap", analyze.heatmap, "Draw the coefficients over time into this PNG");
  a->add_option("--strip-height", analyze.stripHeight, "Rows of the strip")->check(CLI::Range(1, 4096))->capture_default_str();
  a->add_option("--blend-rate", analyze.blendRate, "Strip colour smoothing, 1 = none")->check(CLI::Range(0.0, 1.0))->capture_default_str();
  a->add_option("--heatmap-row", analyze.heatmapRowHeight, "Rows per coefficient in the heatmap")->check(CLI::Range(1, 256))->capture_default_str();
  a->add_option("--voiced-level", analyze.voicedLevel, "Voiced frames reach this fraction of the loudest frame's volume")
      ->check(CLI::Range(0.0, 1.0))->capture_default_str();
  a->add_option("-j,--jobs", analyze.jobs, "Files analysed at once, 0 = one per processor")->check(CLI::NonNegativeNumber)->capture_default_str();
  AddSettingsOptions(a, analyze.settings, &analyze.compare);
  analyze.build.Add(a);

  CalibrateOptions calibrate;
  CLI::App* c = app.add_subcommand("calibrate", "Build a phoneme profile from recordings of each phoneme");
  c->add_option("--phoneme", calibrate.phonemes, "NAME=FILE, one recording of one phoneme (repeat; a name may repeat)")->required();
  c->add_option("-o,--output", calibrate.output, "Profile file to write")->required();
  c->add_option("--voiced-level", calibrate.voicedLevel, "Voiced frames reach this fraction of the loudest frame's volume")
      ->check(CLI::Range(0.0, 1.0))->capture_default_str();
  c->add_option("-j,--jobs", calibrate.jobs, "Files analysed at once, 0 = one per processor")->check(CLI::NonNegativeNumber)->capture_default_str();
  AddSettingsOptions(c, calibrate.settings, nullptr);
  calibrate.build.Add(c);

  SpringboneOptions spring;
  CLI::App* s = app.add_subcommand("springbone", "Run a spring-bone scene and write the tails' trajectories");
  s->add_option("scene", spring.scene, "Scene file (JSON)")->required();
  s->add_option("-o,--output", spring.output, "Trajectory CSV; default: beside the scene as NAME.trajectories.csv");
  s->add_option("--steps", spring.steps, "Time steps to run")->check(CLI::Range(1, 1000000))->capture_default_str();
  s->add_option("--dt", spring.timeStep, "Time step in seconds")->check(CLI::Range(1e-6, 10.0))->capture_default_str();
  s->add_option("--picture", spring.picture, "Draw a side view of the chains at several moments into this PNG");
  s->add_option("--moments", spring.moments, "Moments drawn in the picture")->check(CLI::Range(1, 64))->capture_default_str();
  s->add_option("--view", spring.view, "Horizontal axis of the side view: z (looking along x) or x (looking along z)")
      ->check(CLI::IsMember({"x", "z"}))->capture_default_str();
  spring.build.Add(s);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "rerez: %s (see rerez --help)\n", e.what());
    return 2;
  }

  try {
    if (info->parsed()) return RunInfo();
    if (a->parsed()) return RunAnalyze(analyze);
    if (c->parsed()) return RunCalibrate(calibrate);
    if (s->parsed()) return RunSpringbone(spring);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "rerez: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "rerez: %s\n", e.what());
    return 1;
  }
  return 2;
}

}  // namespace rerez::tool

int main(int argc, char** argv) { return rerez::tool::Main(argc, argv); }
