// tool_spring_loop_bench.cpp: the springbone command's loop on a scene of 10,000 joints, where its
// time goes, and what the simulation rate costs and buys.
//
// LongRun is one run of kLongSteps output frames at 60 per second with the simulation at 60, the
// trajectory rows written as the command writes them (to /dev/null, so that the disk does not
// count); it reports the shares of the wall time in the library's jobs (the loop's steps), in the
// rows, and in the rest of the host's loop (animation, motion and wind, the states and their
// blends). SimRate runs one simulated second of the same scene at 60 frames per second with the
// simulation at each rate, without rows, and reports beside it how far the sample scene's left
// tip lags its root at t = 0.5 s at that rate, and how far that is from the lag at 3840 per second.
#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "tools/rerez/springbone/scene_file.h"
#include "tools/rerez/springbone/spring_run.h"
#include "tools/rerez/springbone/trajectories_writer.h"

namespace rerez::bench {
namespace {

constexpr int32_t kStrands = 500, kJointsPerStrand = 20;  // 10,000 joints
constexpr int32_t kLongSteps = 10000;

// a head with a sphere skull and kStrands strands of hair around it, the root swinging along z
tool::SceneDescription Crowd() {
  tool::SceneModel m;
  m.name = "head";
  m.transforms.push_back(tool::SceneTransform{"root", -1, {0, 0, 0}});
  m.transforms.push_back(tool::SceneTransform{"head", 0, {0, 1.5f, 0}});
  m.colliders.push_back(tool::SceneCollider{"skull", 1, REREZ_COLLIDER_SPHERE, {0, 0, 0}, {0, 0, 0}, 0.1f});
  for (int32_t s = 0; s < kStrands; ++s) {
    const float a = static_cast<float>(2 * M_PI * s / kStrands);
    tool::SceneChain chain;
    chain.name = "s";
    chain.name += std::to_string(s);
    int32_t parent = 1;
    for (int32_t j = 0; j <= kJointsPerStrand; ++j) {
      const float3 p = j == 0 ? float3{0.11f * std::sin(a), 0.02f, 0.11f * std::cos(a)} : float3{0, -0.02f, 0};
      std::string name = chain.name;
      name += '_';
      name += std::to_string(j);
      m.transforms.push_back(tool::SceneTransform{name, parent, p});
      parent = static_cast<int32_t>(m.transforms.size()) - 1;
      chain.transforms.push_back(parent);
    }
    chain.colliders = {0};
    BlittableJointMutable joint{};
    joint.stiffnessForce = 0.8f;
    joint.gravityPower = 0.3f;
    joint.gravityDir = float3{0, -1, 0};
    joint.dragForce = 0.4f;
    joint.radius = 0.005f;
    joint.anglelimitSpaceOffset = quaternion{0, 0, 0, 1};
    chain.joints.assign(kJointsPerStrand, joint);
    m.chains.push_back(chain);
  }
  tool::SceneDescription scene;
  scene.models.push_back(m);
  scene.motions.push_back(tool::SceneMotion{0, 0, {0, 0, 0.2f}, 1.6f});
  return scene;
}

void RunLong(benchmark::State& state, Build build, bool rows) {
  AddContext();
  const tool::SceneDescription scene = Crowd();
  tool::SpringRunRequest request;
  request.steps = kLongSteps;
  request.timeStep = 1.0 / 60;
  request.simRate = 60;
  request.build = build;
  double jobs = 0, writing = 0, total = 0, checksum = 0;
  for (auto _ : state) {
    std::ofstream out("/dev/null");
    const auto start = std::chrono::steady_clock::now();
    double rowSeconds = 0;
    tool::TrajectoriesWriter writer(scene);
    const tool::SpringRun run = tool::RunSpringScene(scene, request, [&](const tool::SpringRun& sofar, int32_t step, const tool::SpringState& s) {
      if (!rows) return;
      const auto before = std::chrono::steady_clock::now();
      writer.WriteRows(sofar, step, s, out);
      rowSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    });
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    jobs += run.jobSeconds;
    writing += rowSeconds;
    checksum = run.moments.back().tails.back().y;
  }
  state.counters["jobs%"] = 100 * jobs / total;
  state.counters["rows%"] = 100 * writing / total;
  state.counters["host%"] = 100 * (total - jobs - writing) / total;
  state.counters["steps/s"] = static_cast<double>(kLongSteps) * static_cast<double>(state.iterations()) / total;
  state.counters["checksum"] = checksum;
}

// how far the sample's left tip trails its root along z at t = 0.5 s (the root is moving towards -z), simulated at rate
double SampleLag(double rate) {
  const std::string file = std::string(__FILE__).substr(0, std::string(__FILE__).rfind('/')) + "/../tools/rerez/data/two_strands.json";
  const tool::SceneDescription scene = tool::ReadScene(file);
  tool::SpringRunRequest request;
  request.steps = 30;
  request.timeStep = 1.0 / 60;
  request.simRate = rate;
  double lag = 0;
  tool::RunSpringScene(scene, request, [&](const tool::SpringRun& run, int32_t step, const tool::SpringState& s) {
    if (step != 30) return;
    // the left strand's last joint, and the root's z at 0.5 s (the strand hangs 0.11 behind it)
    const double rootZ = 0.2 * std::sin(2 * M_PI * 0.5 / 1.6);
    for (size_t j = 0; j < run.joints.size(); ++j)
      if (run.joints[j].chain == 0 && run.joints[j].joint == 3) lag = s.tails[j].z - (rootZ - 0.11);
  });
  return lag;
}

void RunSimRate(benchmark::State& state, double rate) {
  AddContext();
  const tool::SceneDescription scene = Crowd();
  tool::SpringRunRequest request;
  request.steps = 60;
  request.timeStep = 1.0 / 60;
  request.simRate = rate;
  request.moments = 1;
  double checksum = 0;
  for (auto _ : state) {
    const tool::SpringRun run = tool::RunSpringScene(scene, request, [](const tool::SpringRun&, int32_t, const tool::SpringState&) {});
    checksum = run.moments.back().tails.back().y;
  }
  const double lag = SampleLag(rate);
  state.counters["lag_cm"] = 100 * lag;
  state.counters["off_cm"] = 100 * (lag - SampleLag(3840));
  state.counters["checksum"] = checksum;
}

void Register() {
  for (const Build build : {Build::Avx2, Build::Sse2}) {
    if (!BuildRuns(build)) continue;
    for (const bool rows : {true, false}) {
      if (build == Build::Sse2 && !rows) continue;
      benchmark::RegisterBenchmark(("LongRun/" + std::string(host::BuildName(build)) + "/10000joints/" + std::to_string(kLongSteps) +
                                    (rows ? "/rows" : "/no_rows")).c_str(),
                                   [=](benchmark::State& s) { RunLong(s, build, rows); })
          ->Unit(benchmark::kSecond)
          ->Iterations(1)
          ->UseRealTime();
    }
  }
  for (const double rate : {30.0, 60.0, 120.0, 240.0})
    benchmark::RegisterBenchmark(("SimRate/dispatch/10000joints/1s/" + std::to_string(static_cast<int>(rate))).c_str(),
                                 [=](benchmark::State& s) { RunSimRate(s, rate); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

const bool kRegistered = (Register(), true);

}  // namespace
}  // namespace rerez::bench
