// tool_replay_bench.cpp: the rerez tool's analyze loop per build, the replay alone, many files,
// and the springbone run.
//
// An analysis iteration is a second of audio replayed through the ring, one analysis job per
// frame; a spring iteration is the sample scene run for kSpringSteps steps, its rows written.
#include <cmath>
#include <random>
#include <sstream>
#include <vector>

#include "bench/bench_support.h"
#include "tools/rerez/common/file_jobs.h"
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

// a voice-like sound: a few harmonics of a gliding pitch under a little noise
tool::MonoAudio Voice(int32_t sampleRate, uint32_t seed) {
  tool::MonoAudio audio;
  audio.sampleRate = sampleRate;
  audio.channels = 1;
  std::minstd_rand noise(seed);
  double phase = 0;
  for (int32_t i = 0; i < sampleRate; ++i) {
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
