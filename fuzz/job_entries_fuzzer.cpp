// job_entries_fuzzer.cpp: the library's jobs through the host, on records that keep every
// documented precondition (sizes, counts, views that cover what the job reads) with contents
// drawn from the input: any float, NaN and infinities included. Run under AddressSanitizer, a read
// or write outside the records' views is a crash.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "host/lipsync_jobs.h"
#include "host/mesh_jobs.h"
#include "host/spring_loop.h"
#include "host/spring_scene.h"

namespace rerez::fuzz {
namespace {

// The result has exactly count elements however short the input is: once the bytes run out, the
// provider keeps returning the lower bound of the range. Callers can therefore size records from
// earlier draws without checking what is left.
std::vector<float> Floats(FuzzedDataProvider& in, size_t count) {
  std::vector<float> values(count);
  for (float& v : values) v = in.ConsumeFloatingPoint<float>();
  return values;
}

// Braces evaluate left to right, so x, y and z take their values from the input in that order
// under every compiler.
float3 Vector(FuzzedDataProvider& in) {
  return float3{in.ConsumeFloatingPoint<float>(), in.ConsumeFloatingPoint<float>(), in.ConsumeFloatingPoint<float>()};
}

// An Avx2 draw becomes Sse2 where the processor lacks that build, so its instructions are not
// executed there. The draw is consumed either way, and the rest of the input decodes alike on both
// kinds of machine.
host::Build AnyBuild(FuzzedDataProvider& in) {
  const host::Build builds[] = {host::Build::Dispatch, host::Build::Sse2, host::Build::Avx2};
  const host::Build b = builds[in.ConsumeIntegralInRange(0, 2)];
  return b == host::Build::Avx2 && !host::ProcessorHasAvx2Build() ? host::Build::Sse2 : b;
}

void LipSync(FuzzedDataProvider& in) {
  host::LipSyncAnalysis a;
  const int32_t ring = in.ConsumeIntegralInRange(2, 4096);
  a.targetSampleRate = in.ConsumeIntegralInRange(1001, 96000);
  // The target rate is drawn first because it is the lower bound here: the ratio of the two rates
  // is at least 1.
  a.sampleRate = in.ConsumeIntegralInRange(a.targetSampleRate, 384000);
  a.melDiv = in.ConsumeIntegralInRange(2, 64);
  // melDiv starts at 2 so that this range is not empty; melDiv 2 leaves 1 as the sole choice.
  a.coefficientCount = in.ConsumeIntegralInRange(1, a.melDiv - 1);
  a.compareMethod = in.ConsumeIntegralInRange(-1, 3);
  a.phonemeCount = in.ConsumeIntegralInRange(0, 8);
  a.startIndex = in.ConsumeIntegralInRange(0, ring - 1);
  const size_t l = static_cast<size_t>(a.coefficientCount);
  a.means = Floats(in, l);
  a.standardDeviations = Floats(in, l);
  // One set of coefficients per phoneme: 12 coefficients and 8 phonemes take 96 floats, and no
  // phonemes give an empty table.
  a.phonemeProfiles = Floats(in, l * static_cast<size_t>(a.phonemeCount));
  a.ringBuffer = Floats(in, static_cast<size_t>(ring));
  host::RunLipSync(FuzzHost(), AnyBuild(in), a);
}

void Textures(FuzzedDataProvider& in) {
  const host::Build build = AnyBuild(in);
  host::PhonemeStrip strip;
  strip.width = in.ConsumeIntegralInRange(1, 64);
  strip.height = in.ConsumeIntegralInRange(1, 64);
  strip.phonemeCount = in.ConsumeIntegralInRange(0, 8);
  strip.blendRate = in.ConsumeFloatingPoint<float>();
  for (int32_t k = 0; k < strip.phonemeCount; ++k) {
    const std::vector<float> c = Floats(in, 4);
    strip.colors.push_back(PaletteColor{c[0], c[1], c[2], c[3]});
  }
  // At most 64 * 8 = 512 entries, so the int product cannot overflow before the cast; zero
  // phonemes leave both colors and weights empty.
  strip.weights = Floats(in, static_cast<size_t>(strip.width * strip.phonemeCount));
  strip.volumes = Floats(in, static_cast<size_t>(strip.width));
  host::RunPhonemeStripTexture(FuzzHost(), build, strip);

  host::Heatmap heatmap;
  heatmap.width = in.ConsumeIntegralInRange(1, 64);
  heatmap.height = in.ConsumeIntegralInRange(1, 64);
  heatmap.minValue = in.ConsumeFloatingPoint<float>();
  // Drawn independently of minValue, so the range may be reversed or have no width.
  heatmap.maxValue = in.ConsumeFloatingPoint<float>();
  heatmap.values = Floats(in, static_cast<size_t>(heatmap.width * heatmap.height));
  host::RunHeatmapTexture(FuzzHost(), build, heatmap);
}

template <class Job, class Source, class Destination>
void Rebase(FuzzedDataProvider& in, rerez_JobKernel kernel) {
  const int32_t count = in.ConsumeIntegralInRange(0, 1024);
  // The upper bound count + 1 keeps the range valid for an empty job (batch 1) and also tries a
  // batch larger than the whole job.
  const int32_t batch = in.ConsumeIntegralInRange(1, count + 1);
  std::vector<Source> source(static_cast<size_t>(count));
  for (Source& s : source) s = in.ConsumeIntegral<Source>();
  std::vector<Destination> destination(static_cast<size_t>(count));
  Job job{};
  job.baseVertex = in.ConsumeIntegral<decltype(job.baseVertex)>();
  // The views hold bare pointers into the two vectors, which must outlive the run below. Both are
  // packed and cover exactly count elements.
  job.source = StridedView{source.data(), sizeof(Source), count};
  job.destination = StridedView{destination.data(), sizeof(Destination), count};
  host::RunIndexRebase(FuzzHost().jobs(), kernel, job, count, batch);
}

void IndexRebase(FuzzedDataProvider& in) {
  host::Host& h = FuzzHost();
  const host::Build build = AnyBuild(in);
  // Job type, element widths and entry must agree in each case: all three kernels pass as the same
  // rerez_JobKernel, so the compiler would not notice a mismatched pair.
  switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0: return Rebase<IndexRebase16Job, uint16_t, uint16_t>(in, h.Fn<host::entries::IndexRebase16Job>(build));
    case 1: return Rebase<IndexRebase16To32Job, uint16_t, uint32_t>(in, h.Fn<host::entries::IndexRebase16To32Job>(build));
    default: return Rebase<IndexRebase32Job, uint32_t, uint32_t>(in, h.Fn<host::entries::IndexRebase32Job>(build));
  }
}

// A few strands with colliders of every kind and any settings, run through the whole loop: the
// combination jobs, then per step the snapshot, tail initialisation, update and write-back.
void Springs(FuzzedDataProvider& in) {
  host::SpringScene scene;
  const int32_t model = scene.AddModel(Vector(in), in.ConsumeIntegralInRange(0, 3));
  const int32_t root = scene.AddTransforms(model, {host::SceneNode{-1, Vector(in)}})[0];
  const int32_t colliders = in.ConsumeIntegralInRange(0, 4);
  for (int32_t c = 0; c < colliders; ++c) {
    BlittableCollider shape{};
    shape.offset = Vector(in);
    shape.tail = Vector(in);
    shape.radius = in.ConsumeFloatingPoint<float>();
    shape.colliderType = static_cast<float>(in.ConsumeIntegralInRange(0, 4));
    scene.AddCollider(model, root, shape);
  }
  const int32_t strands = in.ConsumeIntegralInRange(1, 3);
  for (int32_t s = 0; s < strands; ++s) {
    BlittableJointMutable joint = host::DefaultJointSettings();
    joint.stiffnessForce = in.ConsumeFloatingPoint<float>();
    joint.gravityPower = in.ConsumeFloatingPoint<float>();
    joint.gravityDir = Vector(in);
    joint.dragForce = in.ConsumeFloatingPointInRange<float>(0, 1);
    joint.radius = in.ConsumeFloatingPoint<float>();
    joint.anglelimitType = static_cast<float>(in.ConsumeIntegralInRange(0, 3));
    joint.anglelimitAngle1 = in.ConsumeFloatingPoint<float>();
    joint.anglelimitAngle2 = in.ConsumeFloatingPoint<float>();
    float3 step = Vector(in);
    // A zero step would give bones without length, so it is replaced; tiny steps remain and may be
    // refused below.
    if (step.x == 0 && step.y == 0 && step.z == 0) step.y = -0.1f;
    const int32_t center = in.ConsumeBool() ? root : -1;
    // Caught per strand, so a refusal costs that strand alone and the loop still runs with the
    // others, or with none.
    try {
      scene.AddStrand(model, root, Vector(in), step, in.ConsumeIntegralInRange(1, 6), joint, center, 0, colliders);
    } catch (const std::exception&) {
      // a bone the host refuses (no length where single precision holds it)
    }
  }
  host::SpringLoopOptions options;
  options.deltaTime = in.ConsumeFloatingPointInRange<float>(0, 1);
  host::SpringLoop loop(scene, FuzzHost().jobs(), host::SpringKernelsOf(FuzzHost(), AnyBuild(in)), options);
  loop.Run(3);
}

}  // namespace
}  // namespace rerez::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  try {
    // The provider takes integers from the end of the data, so the last byte picks the group: 6 %
    // 4 = 2 runs IndexRebase. Empty input gives 0, LipSync with every integer at its minimum.
    switch (in.ConsumeIntegralInRange(0, 3)) {
      case 0: rerez::fuzz::LipSync(in); break;
      case 1: rerez::fuzz::Textures(in); break;
      case 2: rerez::fuzz::IndexRebase(in); break;
      default: rerez::fuzz::Springs(in); break;
    }
  } catch (const std::exception&) {
    // a HostError for what the host refuses to hand the library
  }
  return 0;
}
