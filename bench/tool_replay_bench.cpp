// tool_replay_bench.cpp: the rerez tool's analyze loop per build, the replay alone, the whole
// analyze command beside the job alone, many files, and the springbone run.
//
// An analysis iteration is a second of audio replayed through the ring, one analysis job per
// frame; a command iteration is a sound file of kCommandSeconds read, analysed and its timeline
// written; a spring iteration is the sample scene run for kSpringSteps steps, its rows written.
#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <sstream>
#include <vector>

#include "bench/bench_support.h"
#include "tools/rerez/common/file_jobs.h"
#include "tools/rerez/common/output_paths.h"
#include "tools/rerez/cues/timeline_writer.h"
#include "tools/rerez/lipsync/lipsync_analysis.h"
#include "tools/rerez/sound/ring_replay.h"
#include "tools/rerez/springbone/spring_run.h"
#include "tools/rerez/springbone/trajectories_writer.h"

namespace rerez::bench {
namespace {

// the rates an engine mixes at; one second of sound, analysed at 60 frames per second
constexpr int32_t kRates[] = {48000, 44100};
constexpr int kFiles = 8;
constexpr int kJobs[] = {1, 4};

// a voice-like sound of some seconds: a few harmonics of a gliding pitch under a little noise
tool::MonoAudio Voice(int32_t sampleRate, uint32_t seed, int32_t seconds = 1) {
  tool::MonoAudio audio;
  audio.sampleRate = sampleRate;
  audio.channels = 1;
  std::minstd_rand noise(seed);
  double phase = 0;
  for (int32_t i = 0; i < sampleRate * seconds; ++i) {
    phase += 2 * M_PI * (110.0 + 40.0 * std::sin(i * 3.0 / sampleRate) + seed % 5) / sampleRate;
    double v = 0;
    for (int h = 1; h <= 6; ++h) v += std::sin(h * phase) / h;
    audio.samples.push_back(static_cast<float>(0.3 * v + 0.02 * (static_cast<double>(noise()) / noise.max() - 0.5)));
  }
  return audio;
}

tool::AnalysisRequest Request(Build build, const tool::Profile& profile,
                             tool::Normalization normalize = tool::Normalization::Profile) {
  tool::AnalysisRequest request;
  request.build = build;
  request.profile = &profile;
  request.normalize = normalize;
  return request;
}

// five phonemes of twelve coefficients, as the default profile has
tool::Profile FiveVowels() {
  tool::Profile p;
  std::minstd_rand random(7);
  p.means.assign(12, 0.0f);
  p.standardDeviations.assign(12, 10.0f);
  for (const char* name : {"A", "I", "U", "E", "O"}) {
    tool::PhonemeTemplate t{{}, 1};
    for (int k = 0; k < 12; ++k) t.mfcc.push_back(static_cast<float>(random() % 80) - 40.0f);
    p.phonemes.push_back(tool::PhonemeProfile{name, {t}});
  }
  return p;
}

// the shipped profile: five vowels of eight templates each, made for speech normalisation
tool::Profile DefaultProfile() {
  return tool::ReadProfile(std::string(__FILE__).substr(0, std::string(__FILE__).rfind('/')) +
                           "/../tools/rerez/data/default_profile.json");
}

// with the shipped profile, standardised by the profile or by the sound's voiced frames (a first
// pass of the job without scores, then the scoring pass); without, five vowels of one template
void RunAnalyse(benchmark::State& state, Build build, int32_t sampleRate, bool shipped, tool::Normalization normalize) {
  AddContext();
  const tool::Profile profile = shipped ? DefaultProfile() : FiveVowels();
  uint32_t seed = 0;
  std::vector<tool::MonoAudio> sounds = {Voice(sampleRate, 1), Voice(sampleRate, 2), Voice(sampleRate, 3)};
  double checksum = 0;
  size_t frames = 0;
  for (auto _ : state) {
    const tool::Timeline t = tool::AnalyseAudio(TheHost(), sounds[seed++ % sounds.size()], "voice", Request(build, profile, normalize));
    frames += t.frames.size();
    checksum += t.frames.back().volume;
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["realtime"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["checksum"] = checksum / static_cast<double>(state.iterations());
}

// the tool's own share of every frame: the callback's ring writes and the copy into the job's view
void RunReplayOnly(benchmark::State& state, int32_t sampleRate) {
  AddContext();
  const tool::MonoAudio sound = Voice(sampleRate, 1);
  std::vector<float> view(1024);
  size_t frames = 0;
  for (auto _ : state) {
    tool::RingReplay replay(sound.samples.data(), static_cast<int64_t>(sound.samples.size()), sampleRate, 1024, 60);
    tool::ReplayFrame frame;
    while (replay.Next(frame)) {
      for (size_t i = 0; i < view.size(); ++i) view[i] = replay.ring()[i];
      benchmark::DoNotOptimize(view.data());
      ++frames;
    }
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["realtime"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// ---- the whole command per frame beside the job alone on the same frames

constexpr int32_t kCommandSeconds = 4;

// A directory of the program's own for the command's files, removed at exit: in memory where the
// system has one (/dev/shm), so that the disk's writing back is not timed.
std::filesystem::path MemoryDirectory() {
  std::error_code error;
  return std::filesystem::is_directory("/dev/shm", error) ? std::filesystem::path("/dev/shm")
                                                          : std::filesystem::temp_directory_path();
}

const std::filesystem::path& CommandDirectory() {
  static const struct Directory {
    std::filesystem::path path = MemoryDirectory() / ("rerez-bench-" + std::to_string(getpid()));
    Directory() { std::filesystem::create_directories(path); }
    ~Directory() {
      std::error_code error;
      std::filesystem::remove_all(path, error);
    }
  } directory;
  return directory.path;
}

// the voice as the 16-bit WAV file a user hands the command
std::string WriteVoiceFile(int32_t sampleRate) {
  const std::string path = (CommandDirectory() / ("voice-" + std::to_string(sampleRate) + ".wav")).string();
  const tool::MonoAudio sound = Voice(sampleRate, 1, kCommandSeconds);
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return "";
  sf_writef_float(file, sound.samples.data(), static_cast<sf_count_t>(sound.samples.size()));
  sf_close(file);
  return path;
}

// seconds per frame, from the frames of all iterations
benchmark::Counter PerFrame(size_t frames) {
  return benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The job's kernel called directly on the rings of a sound's frames, as the analysis bench calls
// it: the job's own time.
class JobAlone {
 public:
  JobAlone(Build build, const tool::MonoAudio& sound) : kernel_(TheHost().Fn<host::entries::LipSyncJob>(build)) {
    const tool::AnalysisSettings settings;
    tool::RingReplay replay(sound.samples.data(), static_cast<int64_t>(sound.samples.size()), sound.sampleRate,
                            settings.ringSize, settings.frameRate);
    for (tool::ReplayFrame frame; replay.Next(frame);) rings_.push_back(replay.ring()), starts_.push_back(frame.startIndex);
    const tool::JobScoring scoring = tool::ProfileScoring(FiveVowels());
    analysis_.sampleRate = sound.sampleRate;
    analysis_.targetSampleRate = settings.targetSampleRate;
    analysis_.melDiv = settings.melChannels;
    analysis_.compareMethod = settings.compareMethod;
    analysis_.coefficientCount = settings.coefficients;
    analysis_.means = scoring.means;
    analysis_.standardDeviations = scoring.standardDeviations;
    analysis_.phonemeProfiles = scoring.templates;
    analysis_.phonemeCount = scoring.TemplateCount();
    outcome_.mfcc.resize(static_cast<size_t>(settings.coefficients));
    outcome_.scores.resize(static_cast<size_t>(scoring.TemplateCount()));
    job_ = host::LipSyncJobRecord(analysis_, outcome_);
  }
  JobAlone(const JobAlone&) = delete;
  JobAlone& operator=(const JobAlone&) = delete;

  size_t frames() const { return rings_.size(); }
  // one job per frame; the last frame's volume
  float RunFrames() {
    for (size_t f = 0; f < rings_.size(); ++f) {
      job_.input = NativeArray{rings_[f].data(), static_cast<int32_t>(rings_[f].size()), REREZ_ALLOCATOR_NONE};
      job_.startIndex = starts_[f];
      kernel_(&job_, nullptr, nullptr, nullptr, 0);
      benchmark::ClobberMemory();
    }
    return outcome_.result.volume;
  }

 private:
  rerez_JobKernel kernel_;
  std::vector<std::vector<float>> rings_;
  std::vector<int32_t> starts_;
  host::LipSyncAnalysis analysis_;
  host::LipSyncOutcome outcome_;
  LipSyncJob job_{};
};

// the command's steps, timed whole or one at a time on what the others made
enum class Step { Whole, Read, Replay, Write };
constexpr struct {
  Step step;
  const char* name;
} kSteps[] = {{Step::Whole, ""}, {Step::Read, "/read"}, {Step::Replay, "/replay"}, {Step::Write, "/write"}};

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// `rerez analyze voice.wav -o voice.timeline.json` with a profile standardising by itself (one
// pass of the job): the file read, replayed through the ring and the timeline written to a file.
// Every iteration is followed by the job alone on the same frames, untimed by the benchmark but by
// a clock of its own: "job" is its time per frame and "ratio" the command's (or the step's) time
// over it, the two measured milliseconds apart on a machine whose speed drifts.
void RunCommand(benchmark::State& state, Build build, int32_t sampleRate, Step step) {
  AddContext();
  const std::string input = WriteVoiceFile(sampleRate);
  if (input.empty()) return state.SkipWithError("cannot write the sound file");
  const std::string output = (CommandDirectory() / "voice.timeline.json").string();
  const tool::Profile profile = FiveVowels();
  const tool::AnalysisRequest request = Request(build, profile);
  const tool::MonoAudio read = tool::ReadMonoAudio(input);
  const tool::Timeline analysed = tool::AnalyseAudio(TheHost(), read, input, request);
  const auto write = [&](const tool::Timeline& timeline) {
    tool::WriteTextOutput(output, [&](std::ostream& out) { tool::WriteTimelineJson(timeline, false, out); });
  };
  JobAlone job(build, read);
  double commandSeconds = 0, jobSeconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    switch (step) {
      case Step::Whole: {
        // the progress of the file's seconds, as the command keeps it (drawn only on a terminal)
        tool::AnalysisProgress progress("analyze", {input});
        tool::AnalysisRequest counted = request;
        counted.progress = progress.progress();
        const tool::MonoAudio audio = tool::ReadMonoAudio(input);
        progress.Read(0, audio);
        write(tool::AnalyseAudio(TheHost(), audio, input, counted));
        break;
      }
      case Step::Read: benchmark::DoNotOptimize(tool::ReadMonoAudio(input).samples.data()); break;
      case Step::Replay: benchmark::DoNotOptimize(tool::AnalyseAudio(TheHost(), read, input, request).frames.data()); break;
      case Step::Write: write(analysed); break;
    }
    commandSeconds += SecondsSince(start);
    state.PauseTiming();
    const auto jobStart = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(job.RunFrames());
    jobSeconds += SecondsSince(jobStart);
    state.ResumeTiming();
  }
  write(analysed);  // for the size of a step that writes none
  const double frames = static_cast<double>(analysed.frames.size() * state.iterations());
  state.counters["frame"] = PerFrame(analysed.frames.size() * state.iterations());
  state.counters["job"] = jobSeconds / frames;
  state.counters["ratio"] = commandSeconds / jobSeconds;
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(output));
}

// the job alone, as a row of its own
void RunJobAlone(benchmark::State& state, Build build, int32_t sampleRate) {
  AddContext();
  const std::string input = WriteVoiceFile(sampleRate);
  if (input.empty()) return state.SkipWithError("cannot write the sound file");
  JobAlone job(build, tool::ReadMonoAudio(input));
  double checksum = 0;
  for (auto _ : state) checksum = job.RunFrames();
  state.counters["frame"] = PerFrame(job.frames() * state.iterations());
  state.counters["checksum"] = checksum;
}

// kFiles one-second sounds through ForEachFile (its worker hosts included), as analyze runs them
void RunFiles(benchmark::State& state, int jobs) {
  AddContext();
  const tool::Profile profile = FiveVowels();
  std::vector<tool::MonoAudio> sounds;
  for (int i = 0; i < kFiles; ++i) sounds.push_back(Voice(48000, static_cast<uint32_t>(i)));
  double checksum = 0;
  for (auto _ : state) {
    std::vector<float> last(kFiles);
    tool::ForEachFile(kFiles, jobs, "bench", [&](host::Host& lane, int i) {
      last[static_cast<size_t>(i)] = tool::AnalyseAudio(lane, sounds[static_cast<size_t>(i)], "voice", Request(Build::Dispatch, profile)).frames.back().volume;
    });
    checksum = 0;
    for (float v : last) checksum += v;
  }
  state.counters["realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFiles, benchmark::Counter::kIsRate);
  state.counters["checksum"] = checksum;
}

constexpr int32_t kSpringSteps = 600;

// the sample scene (two strands of four joints behind a sphere) as `rerez springbone` runs it,
// every state's rows formatted into memory as they would go to the trajectory file (or, without
// rows, the run alone)
void RunSpring(benchmark::State& state, Build build, bool rows) {
  AddContext();
  const std::string file = std::string(__FILE__).substr(0, std::string(__FILE__).rfind('/')) + "/../tools/rerez/data/two_strands.json";
  const tool::SceneDescription scene = tool::ReadScene(file);
  tool::SpringRunRequest request;
  request.steps = kSpringSteps;
  request.build = build;
  double checksum = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    std::ostringstream text;
    const tool::SpringRun run = tool::RunSpringScene(scene, request, [&](const tool::SpringRun& sofar, int32_t step, const tool::SpringState& s) {
      if (rows) tool::WriteTrajectoriesRows(scene, sofar, step, s, text);
    });
    bytes += text.str().size();
    checksum = run.moments.back().tails.back().y;
  }
  state.counters["steps/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSpringSteps, benchmark::Counter::kIsRate);
  state.counters["rowBytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
  state.counters["checksum"] = checksum;
}

void Register() {
  for (const int32_t rate : kRates) {
    for (const Build build : {Build::Avx2, Build::Sse2}) {
      if (!BuildRuns(build)) continue;
      benchmark::RegisterBenchmark(("Analyse/" + std::string(host::BuildName(build)) + "/" + std::to_string(rate)).c_str(),
                                   [=](benchmark::State& s) { RunAnalyse(s, build, rate, false, tool::Normalization::Profile); })
          ->Unit(benchmark::kMillisecond);
      for (const tool::Normalization n : {tool::Normalization::Profile, tool::Normalization::Speech})
        benchmark::RegisterBenchmark(("Analyse/" + std::string(host::BuildName(build)) + "/" + std::to_string(rate) + "/shipped/" +
                                      tool::NormalizationName(n)).c_str(),
                                     [=](benchmark::State& s) { RunAnalyse(s, build, rate, true, n); })
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark(("Replay/plain/" + std::to_string(rate)).c_str(),
                                 [=](benchmark::State& s) { RunReplayOnly(s, rate); })
        ->Unit(benchmark::kMicrosecond);
  }
  for (const int32_t rate : kRates)
    for (const Build build : {Build::Avx2, Build::Sse2}) {
      if (!BuildRuns(build)) continue;
      const std::string name = std::string(host::BuildName(build)) + "/" + std::to_string(rate);
      for (const auto& step : kSteps)
        benchmark::RegisterBenchmark(("Command/" + name + step.name).c_str(),
                                     [=, step = step.step](benchmark::State& s) { RunCommand(s, build, rate, step); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
      benchmark::RegisterBenchmark(("Command/" + name + "/job").c_str(), [=](benchmark::State& s) { RunJobAlone(s, build, rate); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  for (const bool rows : {true, false})
    for (const Build build : {Build::Avx2, Build::Sse2})
      if (BuildRuns(build))
        benchmark::RegisterBenchmark(("Spring/" + std::string(host::BuildName(build)) + "/two_strands/" + std::to_string(kSpringSteps) +
                                      (rows ? "/rows" : "/no_rows")).c_str(),
                                     [=](benchmark::State& s) { RunSpring(s, build, rows); })
            ->Unit(benchmark::kMillisecond);
  for (const int jobs : kJobs)
    benchmark::RegisterBenchmark(("Files/dispatch/" + std::to_string(kFiles) + "x1s/jobs:" + std::to_string(jobs)).c_str(),
                                 [=](benchmark::State& s) { RunFiles(s, jobs); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

const bool kRegistered = (Register(), true);

}  // namespace
}  // namespace rerez::bench
