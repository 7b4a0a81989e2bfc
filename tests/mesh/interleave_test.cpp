// interleave_test.cpp: VertexInterleaveJob against the reference, byte for byte, per build.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/mesh_jobs.h"
#include "tests/mesh/mesh_arena.h"
#include "tests/ref/mesh_reference.h"
#include "tests/support/rerez_test.h"
#include "tests/support/upper_halves.h"

namespace rerez::test {
namespace {

using host::Batch;

enum ViewIndex { kStream0, kStream1, kStream2, kPositions, kNormals, kTexCoords, kColors, kAttribute16, kAttribute8 };
constexpr int kViews = 9;
constexpr StridedView VertexInterleaveJob::*kView[kViews] = {
    &VertexInterleaveJob::stream0,   &VertexInterleaveJob::stream1,     &VertexInterleaveJob::stream2,
    &VertexInterleaveJob::positions, &VertexInterleaveJob::normals,     &VertexInterleaveJob::texCoords,
    &VertexInterleaveJob::colors,    &VertexInterleaveJob::attribute16, &VertexInterleaveJob::attribute8};
constexpr const char* kViewName[kViews] = {"stream0", "stream1",   "stream2",     "positions", "normals",
                                           "texCoords", "colors", "attribute16", "attribute8"};
constexpr int32_t kElementBytes[kViews] = {24, 24, 24, 12, 12, 8, 16, 16, 8};
constexpr int32_t kAllOptional = (1 << kNormals) | (1 << kTexCoords) | (1 << kColors) | (1 << kAttribute16) |
                                 (1 << kAttribute8);
// an absent input's pointer and stride: touching them would fault
void* const kNeverRead = reinterpret_cast<void*>(uintptr_t{16});

struct Layout {
  int32_t count = 0;
  int32_t stride[kViews] = {24, 24, 24, 12, 12, 8, 16, 16, 8};
  int32_t present = kAllOptional;  // bit per optional view
  int32_t optionalLength = 0;      // 0: the vertex count
  bool oneStreamBuffer = false;    // streams at streamOffset bytes into one buffer
  int32_t streamOffset[3] = {0, 24, 48};
};

// a job over an arena whose inputs hold awkward float bits (NaNs, negative zeros, infinities)
struct Fixture {
  Arena arena;
  VertexInterleaveJob job{};

  explicit Fixture(const Layout& layout) {
    int64_t offset[kViews] = {};
    bool used[kViews] = {};
    const int32_t widest = std::max({layout.stride[0], layout.stride[1], layout.stride[2], 24});
    const int32_t furthest = std::max({layout.streamOffset[0], layout.streamOffset[1], layout.streamOffset[2]});
    const int64_t streams = layout.oneStreamBuffer ? arena.Reserve(layout.count, widest, furthest + 24) : 0;
    for (int k = 0; k < kViews; ++k) {
      used[k] = k <= kPositions || (layout.present & (1 << k)) != 0;
      if (!used[k]) continue;
      if (layout.oneStreamBuffer && k <= kStream2) {
        offset[k] = streams + layout.streamOffset[k];
        continue;
      }
      offset[k] = arena.Reserve(layout.count, layout.stride[k], kElementBytes[k]);
    }
    for (int k = 0; k < kViews; ++k) {
      StridedView& view = job.*kView[k];
      if (!used[k]) {
        view = StridedView{kNeverRead, 1 << 30, 0};
        continue;
      }
      const bool optional = k > kPositions;
      view = StridedView{arena.At(offset[k]), layout.stride[k],
                         optional && layout.optionalLength != 0 ? layout.optionalLength : layout.count};
    }
    for (int k = kPositions; k < kViews; ++k) {
      if (!used[k]) continue;
      const int64_t span = layout.count > 0 ? std::abs(int64_t{layout.count - 1} * layout.stride[k]) : 0;
      unsigned char* low = arena.At(offset[k]) + std::min<int64_t>(0, int64_t{layout.count - 1} * layout.stride[k]);
      FillWithAwkwardBits(low, span + kElementBytes[k], 1000u + static_cast<uint32_t>(k));
    }
  }

  // the arena as the reference leaves it after the given batches, from the state before the run
  std::vector<unsigned char> Expected(const std::vector<unsigned char>& before, const std::vector<Batch>& batches) {
    Arena copy;
    copy.bytes() = before;
    VertexInterleaveJob moved = job;
    for (int k = 0; k < kViews; ++k) {
      StridedView& view = moved.*kView[k];
      if (view.base != kNeverRead) view.base = Arena::Rebase(view.base, arena, copy);
    }
    for (const Batch& b : batches) ref::InterleaveVertices(moved, b.begin, b.end);
    return copy.bytes();
  }
};

class VertexInterleave : public PerBuild {
 protected:
  rerez_JobKernel Kernel() const { return Fn<host::entries::VertexInterleaveJob>(); }
};

struct InterleaveCase {
  std::string name;
  Layout layout;
  int32_t batchSize;
};

Layout Packed(int32_t count) {
  Layout layout;
  layout.count = count;
  return layout;
}

// the three streams in one buffer, element 0 of stream k at offset[k]
Layout SharedBuffer(int32_t count, const int32_t (&stride)[3], const int32_t (&offset)[3]) {
  Layout layout = Packed(count);
  layout.oneStreamBuffer = true;
  for (int k = kStream0; k <= kStream2; ++k) {
    layout.stride[k] = stride[k];
    layout.streamOffset[k] = offset[k];
  }
  return layout;
}

std::vector<InterleaveCase> InterleaveCases() {
  std::vector<InterleaveCase> cases;
  // the packed route over sizes around the register widths (4 and 8 vertices) and batches that
  // start inside a register's worth of vertices
  for (int32_t count : {1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33, 100}) {
    cases.push_back({"packed, " + std::to_string(count) + " vertices", Packed(count), count});
  }
  cases.push_back({"packed, batches of 5", Packed(100), 5});
  cases.push_back({"packed, batches of 13", Packed(100), 13});
  Layout none = Packed(37);
  none.present = 0;
  cases.push_back({"no optional input", none, 37});
  for (int k = kNormals; k <= kAttribute8; ++k) {
    Layout alone = Packed(37);
    alone.present = 1 << k;
    cases.push_back({std::string("only ") + kViewName[k], alone, 37});
    Layout without = Packed(37);
    without.present = kAllOptional & ~(1 << k);
    cases.push_back({std::string("all but ") + kViewName[k], without, 37});
  }
  Layout stride0 = Packed(21);
  for (int k = kPositions; k < kViews; ++k) stride0.stride[k] = 0;
  cases.push_back({"inputs at stride 0", stride0, 21});
  Layout wideInputs = Packed(21);
  const int32_t inputStrides[] = {20, 16, 12, 24, 20, 12};
  for (int k = kPositions; k < kViews; ++k) wideInputs.stride[k] = inputStrides[k - kPositions];
  cases.push_back({"inputs inside wider records", wideInputs, 21});
  Layout wideOutputs = Packed(21);
  wideOutputs.stride[kStream0] = 32;
  wideOutputs.stride[kStream1] = 40;
  wideOutputs.stride[kStream2] = 28;
  cases.push_back({"stream strides above 24", wideOutputs, 21});
  Layout single = SharedBuffer(19, {72, 72, 72}, {0, 24, 48});
  for (int32_t count : {1, 4, 8, 9, 19}) {
    single.count = count;
    cases.push_back({"one 72-byte interleaved vertex, " + std::to_string(count) + " vertices", single, count});
  }
  single.count = 100;
  cases.push_back({"one 72-byte interleaved vertex, batches of 13", single, 13});
  single.count = 19;
  Layout singleBare = single;
  singleBare.present = 0;
  cases.push_back({"one 72-byte interleaved vertex, no optional input", singleBare, 19});
  Layout singleSome = single;
  singleSome.present = (1 << kNormals) | (1 << kColors) | (1 << kAttribute8);
  cases.push_back({"one 72-byte interleaved vertex, some optional inputs", singleSome, 19});
  Layout singleWideInputs = single;
  for (int k = kPositions; k < kViews; ++k) singleWideInputs.stride[k] = wideInputs.stride[k];
  cases.push_back({"one 72-byte interleaved vertex, inputs inside wider records", singleWideInputs, 19});
  // stream 1 first, 16-byte gaps between records
  cases.push_back({"interleaved streams out of order with gaps", SharedBuffer(19, {104, 104, 104}, {40, 0, 80}), 19});
  cases.push_back({"overlapping streams keep the per-vertex order", SharedBuffer(19, {24, 24, 24}, {0, 12, 30}), 19});
  cases.push_back(
      {"streams overlapping inside each vertex's stride", SharedBuffer(19, {48, 48, 48}, {12, 0, 24}), 19});
  // Streams that share bytes across vertices, where writing one stream after another, or one
  // group of vertices stream by stream, would leave other bytes on top than the per-vertex order does:
  // each vertex's stream 2 runs 8 bytes into the next vertex's stream 0,
  cases.push_back(
      {"one stride, stream 2 running into the next vertex", SharedBuffer(19, {80, 80, 80}, {0, 24, 64}), 19});
  // the last record of stream 0 under the first of stream 1,
  cases.push_back({"stream 1 beginning inside the last record of stream 0",
                   SharedBuffer(19, {24, 24, 24}, {0, 18 * 24 + 12, 1000}), 19});
  // stream 0 written downwards across stream 1,
  cases.push_back(
      {"stream 0 running backwards across stream 1", SharedBuffer(19, {-24, 24, 24}, {18 * 24, 120, 1000}), 19});
  // stream 1 at a stride of its own, meeting stream 2 of earlier vertices,
  cases.push_back(
      {"stream 1 at a shorter stride than its neighbours", SharedBuffer(19, {72, 48, 72}, {0, 24, 48}), 19});
  // and a later vertex's stream 0 over an earlier vertex's stream 2, at one negative stride
  cases.push_back({"overlapping streams at one negative stride",
                   SharedBuffer(19, {-24, -24, -24}, {18 * 24 + 60, 18 * 24 + 30, 18 * 24}), 19});
  Layout selfOverlapping = Packed(19);
  selfOverlapping.stride[kStream0] = 12;
  selfOverlapping.stride[kStream1] = 0;
  selfOverlapping.stride[kStream2] = 20;
  cases.push_back({"stream records overlapping one another", selfOverlapping, 19});
  Layout backwards = Packed(19);
  for (int k : {kStream1, kPositions, kColors, kAttribute8}) backwards.stride[k] = -backwards.stride[k];
  cases.push_back({"negative strides", backwards, 19});
  return cases;
}

TEST_P(VertexInterleave, MatchesTheReferenceByteForByte) {
  for (const InterleaveCase& c : InterleaveCases()) {
    SCOPED_TRACE(c.name);
    Fixture f(c.layout);
    const std::vector<unsigned char> before = f.arena.bytes();
    host::RunVertexInterleave(TheHost().jobs(), Kernel(), f.job, c.layout.count, c.batchSize);
    EXPECT_EQ(f.arena.bytes(), f.Expected(before, {{0, c.layout.count}}));
  }
}

TEST_P(VertexInterleave, AbsentInputsTakeTheirDefaults) {
  Layout layout = Packed(9);
  layout.present = 0;
  Fixture f(layout);
  host::RunVertexInterleave(TheHost().jobs(), Kernel(), f.job, layout.count, layout.count);
  for (int32_t i = 0; i < layout.count; ++i) {
    float s0[6], s1[6];
    unsigned char s2[24];
    std::memcpy(s0, static_cast<unsigned char*>(f.job.stream0.base) + 24 * i, 24);
    std::memcpy(s1, static_cast<unsigned char*>(f.job.stream1.base) + 24 * i, 24);
    std::memcpy(s2, static_cast<unsigned char*>(f.job.stream2.base) + 24 * i, 24);
    float p[3];
    std::memcpy(p, static_cast<unsigned char*>(f.job.positions.base) + 12 * i, 12);
    EXPECT_EQ(std::memcmp(s0, p, 12), 0);
    EXPECT_EQ(std::vector<float>(s0 + 3, s0 + 6), (std::vector<float>{0, 0, 0}));
    EXPECT_FALSE(std::signbit(s0[3]) || std::signbit(s0[4]) || std::signbit(s0[5]));
    EXPECT_EQ(std::vector<float>(s1, s1 + 6), (std::vector<float>{1, 1, 1, 1, 0, 0}));
    EXPECT_EQ(std::vector<unsigned char>(s2, s2 + 24), std::vector<unsigned char>(24, 0));
  }
}

TEST_P(VertexInterleave, NanAndNegativeZeroBitsPassUnchanged) {
  // signalling and quiet NaNs with payloads, negative zero, negative infinity, a negative denormal
  const uint32_t bits[] = {0x7F800001u, 0xFFC12345u, 0x80000000u, 0xFF800000u, 0x80000001u, 0x7FBFFFFFu};
  Fixture f(Packed(9));
  for (int k = kPositions; k < kViews; ++k) {
    unsigned char* p = static_cast<unsigned char*>((f.job.*kView[k]).base);
    for (int32_t w = 0; w < 9 * kElementBytes[k] / 4; ++w) std::memcpy(p + 4 * w, &bits[(w + k) % 6], 4);
  }
  host::RunVertexInterleave(TheHost().jobs(), Kernel(), f.job, 9, 9);
  // where each input's bytes land in its stream's record
  const struct {
    int input, stream, offset;
  } places[] = {{kPositions, kStream0, 0}, {kNormals, kStream0, 12}, {kColors, kStream1, 0},
                {kTexCoords, kStream1, 16}, {kAttribute16, kStream2, 0}, {kAttribute8, kStream2, 16}};
  for (const auto& place : places) {
    const StridedView& in = f.job.*kView[place.input];
    const StridedView& out = f.job.*kView[place.stream];
    for (int32_t i = 0; i < 9; ++i) {
      EXPECT_EQ(std::memcmp(static_cast<unsigned char*>(out.base) + 24 * i + place.offset,
                            static_cast<unsigned char*>(in.base) + int64_t{in.stride} * i, kElementBytes[place.input]),
                0)
          << kViewName[place.input] << " of vertex " << i;
    }
  }
}

TEST_P(VertexInterleave, NegativeLengthsCountAsPresent) {
  Layout layout = Packed(12);
  layout.optionalLength = -1;
  Fixture f(layout);
  const std::vector<unsigned char> before = f.arena.bytes();
  // the typed runner would refuse these views, so the job is scheduled as it stands
  TheHost().jobs().RunParallelFor(Kernel(), &f.job, layout.count, 5);
  EXPECT_EQ(f.arena.bytes(), f.Expected(before, {{0, layout.count}}));
}

TEST_P(VertexInterleave, EmptyAndInvertedBatchesWriteNothing) {
  Fixture f(Packed(40));
  const std::vector<unsigned char> before = f.arena.bytes();
  const std::vector<std::vector<Batch>> script = {{{3, 3}, {30, 4}, {2, 11}}, {{40, 0}, {17, 35}, {39, 39}}};
  TheHost().jobs().RunScripted(Kernel(), &f.job, nullptr, script);
  EXPECT_EQ(f.arena.bytes(), f.Expected(before, {{2, 11}, {17, 35}}));
}

TEST_P(VertexInterleave, EightWorkersWriteEveryVertexOnce) {
  host::JobSystem workers(8);
  Fixture f(Packed(4099));
  const std::vector<unsigned char> before = f.arena.bytes();
  host::RunVertexInterleave(workers, Kernel(), f.job, 4099, 61);
  EXPECT_EQ(f.arena.bytes(), f.Expected(before, {{0, 4099}}));
}

TEST_P(VertexInterleave, HostRefusesViewsShorterThanTheVertexCount) {
  for (int k = 0; k < kViews; ++k) {
    SCOPED_TRACE(kViewName[k]);
    Fixture f(Packed(10));
    (f.job.*kView[k]).length = 9;
    const std::vector<unsigned char> before = f.arena.bytes();
    try {
      host::RunVertexInterleave(TheHost().jobs(), Kernel(), f.job, 10, 10);
      ADD_FAILURE() << "no HostError";
    } catch (const host::HostError& e) {
      EXPECT_NE(std::string(e.what()).find(std::string(kViewName[k]) + " holds 9 elements but 10"), std::string::npos)
          << e.what();
    }
    EXPECT_EQ(f.arena.bytes(), before);
  }
  // an absent input is not a short one
  Layout absent = Packed(10);
  absent.present = 0;
  Fixture f(absent);
  EXPECT_NO_THROW(host::RunVertexInterleave(TheHost().jobs(), Kernel(), f.job, 10, 10));
}

// The packed networks read four or eight vertices before they write, so an input that shares
// bytes with an output is refused; one beside the outputs in the same buffer is not.
TEST_P(VertexInterleave, HostRefusesAnInputOverlappingAnOutput) {
  for (int k = kPositions; k < kViews; ++k) {
    for (int stream = kStream0; stream <= kStream2; ++stream) {
      SCOPED_TRACE(std::string(kViewName[k]) + " on " + kViewName[stream]);
      Fixture f(Packed(10));
      // the input's third element on the output's second record
      (f.job.*kView[k]).base = static_cast<unsigned char*>((f.job.*kView[stream]).base) + 24 - 2 * kElementBytes[k];
      const std::vector<unsigned char> before = f.arena.bytes();
      try {
        host::RunVertexInterleave(TheHost().jobs(), Kernel(), f.job, 10, 10);
        ADD_FAILURE() << "no HostError";
      } catch (const host::HostError& e) {
        EXPECT_NE(std::string(e.what()).find(std::string("input ") + kViewName[k] + " overlaps output " +
                                             kViewName[stream]),
                  std::string::npos)
            << e.what();
      }
      EXPECT_EQ(f.arena.bytes(), before);
    }
  }
  // positions in the 16-byte gaps of records 104 bytes apart share no byte with them
  Layout gaps = SharedBuffer(19, {104, 104, 104}, {40, 0, 80});
  Fixture f(gaps);
  f.job.positions.base = static_cast<unsigned char*>(f.job.stream1.base) + 24;
  f.job.positions.stride = 104;
  const std::vector<unsigned char> before = f.arena.bytes();
  EXPECT_NO_THROW(host::RunVertexInterleave(TheHost().jobs(), Kernel(), f.job, 19, 19));
  EXPECT_EQ(f.arena.bytes(), f.Expected(before, {{0, 19}}));
}

// The avx2 routes run 256-bit code and then call per-vertex code for the remainder; where they left
// the upper halves in use, the sse2 kernel run afterwards took 1.5 times as long.
TEST_P(VertexInterleave, LeavesNoUpperHalvesInUse) {
  if (!UpperHalvesHeldToClear())
    GTEST_SKIP() << "an unoptimised build, or a processor that does not report the registers' state";
  for (const InterleaveCase& c : InterleaveCases()) {
    SCOPED_TRACE(c.name);
    Fixture f(c.layout);
    EXPECT_FALSE(LeavesUpperHalvesInUse(
        [&] { TheHost().jobs().RunParallelFor(Kernel(), &f.job, c.layout.count, c.batchSize); }));
  }
}

REREZ_INSTANTIATE_PER_BUILD(VertexInterleave);

}  // namespace
}  // namespace rerez::test
