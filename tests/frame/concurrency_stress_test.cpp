// concurrency_stress_test.cpp: the analysis, texture, mesh and spring jobs called from many threads
// at once, each thread with its own host of two workers over the one loaded library, every result
// the same to the bit as a run of the same job on a single thread. ThreadSanitizer runs it too.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "host/lipsync_jobs.h"
#include "host/mesh_jobs.h"
#include "host/spring_loop.h"
#include "host/spring_scene.h"

namespace rerez::test {
namespace {

using host::Build;

template <class T>
std::vector<unsigned char> Bytes(const std::vector<T>& values) {
  std::vector<unsigned char> bytes(values.size() * sizeof(T));
  if (!bytes.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

std::vector<float> Noise(std::mt19937& random, size_t count, float low, float high) {
  std::uniform_real_distribution<float> value(low, high);
  std::vector<float> v(count);
  for (float& x : v) x = value(random);
  return v;
}

// the inputs of every job, made once
struct Inputs {
  host::LipSyncAnalysis analysis;
  host::PhonemeStrip strip;
  host::Heatmap heatmap;
  std::vector<uint16_t> indices;

  Inputs() {
    std::mt19937 random(18);
    analysis.sampleRate = 48000;
    analysis.targetSampleRate = 16000;
    analysis.ringBuffer.resize(1024);
    for (size_t i = 0; i < analysis.ringBuffer.size(); ++i)
      analysis.ringBuffer[i] = static_cast<float>(0.4 * std::sin(0.002 * i * i) + 0.1 * std::sin(0.3 * i));
    analysis.startIndex = 317;
    analysis.compareMethod = REREZ_COMPARE_COSINE_SIMILARITY;
    analysis.means = Noise(random, 12, -1, 1);
    analysis.standardDeviations = Noise(random, 12, 0.5f, 2);
    analysis.phonemeCount = 5;
    analysis.phonemeProfiles = Noise(random, 5 * 12, -2, 2);

    strip.width = 300;
    strip.height = 48;
    strip.phonemeCount = 5;
    strip.blendRate = 0.5f;
    for (int k = 0; k < 5; ++k) strip.colors.push_back(PaletteColor{0.2f * k, 1 - 0.2f * k, 0.5f, 1});
    strip.weights = Noise(random, 300 * 5, 0, 1);
    strip.volumes = Noise(random, 300, 0, 1);

    heatmap.width = 300;
    heatmap.height = 48;
    heatmap.minValue = -3;
    heatmap.maxValue = 3;
    heatmap.values = Noise(random, 300 * 48, -4, 4);

    std::uniform_int_distribution<int> index(0, 65535);
    for (int i = 0; i < 20000; ++i) indices.push_back(static_cast<uint16_t>(index(random)));
  }
};

// what one round of every job gives, as bytes
struct Results {
  std::vector<unsigned char> analysis, strip, heatmap, indices, tails, transforms;
  bool operator==(const Results&) const = default;
};

BlittableJointMutable Joint(float stiffness, float drag, int32_t limit) {
  BlittableJointMutable j = host::DefaultJointSettings();
  j.stiffnessForce = stiffness;
  j.gravityPower = 0.3f;
  j.dragForce = drag;
  j.radius = 0.02f;
  j.anglelimitType = static_cast<float>(limit);
  j.anglelimitAngle1 = 0.7f;
  return j;
}

Results RunAll(host::Host& h, Build build, const Inputs& in) {
  Results r;
  const host::LipSyncOutcome outcome = host::RunLipSync(h, build, in.analysis);
  r.analysis = Bytes(outcome.mfcc);
  const std::vector<unsigned char> scores = Bytes(outcome.scores);
  r.analysis.insert(r.analysis.end(), scores.begin(), scores.end());
  const auto* result = reinterpret_cast<const unsigned char*>(&outcome.result);
  r.analysis.insert(r.analysis.end(), result, result + sizeof outcome.result);
  r.strip = Bytes(host::RunPhonemeStripTexture(h, build, in.strip));
  r.heatmap = Bytes(host::RunHeatmapTexture(h, build, in.heatmap));

  std::vector<uint32_t> rebased(in.indices.size());
  IndexRebase16To32Job job{};
  job.baseVertex = 70000;
  const int32_t count = static_cast<int32_t>(in.indices.size());
  job.source = StridedView{const_cast<uint16_t*>(in.indices.data()), sizeof(uint16_t), count};
  job.destination = StridedView{rebased.data(), sizeof(uint32_t), count};
  host::RunIndexRebase(h.jobs(), h.Fn<host::entries::IndexRebase16To32Job>(build), job, count, 64);
  r.indices = Bytes(rebased);

  // twelve strands around a head with a sphere and a capsule, every joint limit kind
  host::SpringScene scene;
  const int32_t model = scene.AddModel({0.1f, 0, 0}, 0);
  const std::vector<int32_t> body = scene.AddTransforms(model, {host::SceneNode{-1, {0, 1.5f, 0}}});
  scene.AddCollider(model, body[0], BlittableCollider{{0, 0, 0}, {0, 0, 0}, 0.1f, REREZ_COLLIDER_SPHERE, 0});
  scene.AddCollider(model, body[0], BlittableCollider{{0, -0.3f, 0}, {0, -0.6f, 0}, 0.12f, REREZ_COLLIDER_CAPSULE, 0});
  for (int s = 0; s < 12; ++s) {
    const float angle = 0.5f * static_cast<float>(s);
    scene.AddStrand(model, body[0], {0.12f * std::sin(angle), 0.05f, 0.12f * std::cos(angle)},
                    {0.03f * std::sin(angle), -0.05f, 0.03f * std::cos(angle)}, 6, Joint(0.5f + 0.1f * s, 0.4f, s % 4), -1,
                    0, 2);
  }
  host::SpringLoop loop(scene, h.jobs(), host::SpringKernelsOf(h, build));
  for (int step = 0; step < 20; ++step) {
    scene.hierarchy().SetLocalPosition(body[0], float3{0.1f * std::sin(0.3f * static_cast<float>(step)), 1.5f, 0});
    loop.Step();
  }
  r.tails = Bytes(loop.batch().currentTails);
  r.transforms = Bytes(loop.batch().transforms);
  return r;
}

TEST(ConcurrencyStress, EveryJobFromManyThreadsMatchesItsSingleThreadRun) {
  const Inputs inputs;
  std::vector<Build> builds{Build::Dispatch, Build::Sse2};
  if (host::ProcessorHasAvx2Build()) builds.push_back(Build::Avx2);

  // the reference: each build's jobs on one host with a single worker, alone
  std::vector<Results> reference;
  {
    host::Host::Options single;
    single.workerCount = 1;
    host::Host alone(single);
    for (Build b : builds) reference.push_back(RunAll(alone, b, inputs));
  }
  for (const Results& r : reference) {
    ASSERT_EQ(r.strip.size(), 300u * 48 * 4);
    ASSERT_EQ(r.tails.size(), 12u * 6 * sizeof(float3));
    ASSERT_FALSE(r.analysis.empty());
  }

  // eight threads, each with its own host of two workers, every build's jobs in turn, a bounded
  // number of rounds; all of them call the one loaded library at once. Each host initialises the
  // library, which an engine does once on one thread, so they are all made before any job runs.
  constexpr int kThreads = 8, kRounds = 12;
  std::vector<std::unique_ptr<host::Host>> hosts;
  for (int t = 0; t < kThreads; ++t) {
    host::Host::Options two;
    two.workerCount = 2;
    hosts.push_back(std::make_unique<host::Host>(two));
  }
  std::atomic<int> mismatches{0}, ready{0};
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      host::Host& own = *hosts[static_cast<size_t>(t)];
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();  // start together
      for (int round = 0; round < kRounds; ++round) {
        const size_t b = static_cast<size_t>(t + round) % builds.size();
        try {
          if (!(RunAll(own, builds[b], inputs) == reference[b])) {
            mismatches.fetch_add(1);
            failures[static_cast<size_t>(t)] = std::string("round ") + std::to_string(round) + ", build " + host::BuildName(builds[b]);
          }
        } catch (const std::exception& e) {
          mismatches.fetch_add(1);
          failures[static_cast<size_t>(t)] = e.what();
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[static_cast<size_t>(t)], "") << "thread " << t;
}

}  // namespace
}  // namespace rerez::test
