// tail_init_test.cpp: TailInitJob through the exported entry and both builds' kernels.
#include <cmath>
#include <limits>
#include <string>

#include "tests/springbone/transform_fixture.h"
#include "tests/support/float_compare.h"
#include "tests/support/rerez_test.h"

namespace rerez::test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// a transform record with world matrix TRS(p, q, s) and a row 3 that a matrix reader must ignore
BlittableTransform Record(float3 p, quaternion q, float3 s) {
  const ref::Mat4d m = ref::Trs(ref::ToVec3d(p), ref::ToQuatd(q), ref::ToVec3d(s));
  BlittableTransform t{};
  float4* columns[4] = {&t.localToWorld.c0, &t.localToWorld.c1, &t.localToWorld.c2, &t.localToWorld.c3};
  const float row3[4] = {0.25f, -0.5f, 3.0f, 7.0f};
  for (int col = 0; col < 4; ++col)
    *columns[col] = float4{static_cast<float>(m.m[col][0]), static_cast<float>(m.m[col][1]),
                           static_cast<float>(m.m[col][2]), row3[col]};
  return t;
}

// Five springs over twelve joints. Spring 1 has a rotated, scaled centre at relative index 0 and a
// transform offset; spring 2 an identity centre; spring 3 an empty span; spring 4 a negative
// count. No span selects joints 9 to 11. Tails are marked unset by a NaN x in some joints only.
class TailInit : public PerBuild {
 protected:
  void SetUp() override {
    PerBuild::SetUp();
    for (int32_t t = 0; t < 6; ++t)
      transforms_.push_back(Record(float3{0.5f * t, 1.0f - t, 0.25f * t * t}, Turn(1, t, 2, 0.4 * t),
                                   float3{1.0f, 1.0f + 0.1f * t, 1.0f}));
    transforms_.push_back(Record(float3{0, 0, 0}, quaternion{0, 0, 0, 1}, float3{1, 1, 1}));  // 6: identity
    for (int32_t t = 7; t < 10; ++t)
      transforms_.push_back(Record(float3{-1.0f * t, 0.5f, 2.0f}, Turn(t, -1, 0, 0.9), float3{2.0f, 0.5f, 1.5f}));
    springs_ = {
        {{0, 0}, {0, 4}, -1, 0, 0, 0},
        {{0, 0}, {4, 3}, 0, 3, 0, 0},  // centre: transform 3
        {{0, 0}, {7, 2}, 6, 0, 0, 0},
        {{0, 0}, {9, 0}, 2, 0, 0, 0},
        {{0, 0}, {9, -2}, -1, 0, 0, 0},
    };
    // tail index: 2.9 reads 2, -0.5 reads 0, -1 and -1.5 read -1 (the head); -2 with offset 3 is
    // transform 1, not the head
    const float tails[12] = {2.9f, -1.0f, 5.0f, -0.5f, -2.0f, -1.0f, 4.0f, 3.0f, -1.5f, 1.0f, 2.0f, 3.0f};
    const float heads[12] = {0, 1, 4, 3, 1, 2, 0, 6, 5, 0, 1, 2};
    for (int32_t j = 0; j < 12; ++j) {
      BlittableJointImmutable logic{};
      logic.tailTransformIndex = tails[j];
      logic.headTransformIndex = heads[j];
      logic.parentTransformIndex = -1;
      logics_.push_back(logic);
    }
    // unset: NaN x (y, z finite or not); set: finite x with a NaN y, an infinite x
    const float3 current[12] = {{kNaN, 1, 2}, {kNaN, kNaN, kNaN}, {1, kNaN, 0},  {kNaN, 0, 0},
                                {kNaN, 5, 5}, {kInf, 0, 0},       {-kInf, 0, 0}, {kNaN, 1, 1},
                                {kNaN, 0, 0}, {kNaN, 0, 0},       {kNaN, 0, 0},  {kNaN, 2, 2}};
    current_.assign(current, current + 12);
    for (int32_t j = 0; j < 12; ++j) {
      prev_.push_back(float3{100.0f + j, 0, 0});
      next_.push_back(float3{200.0f + j, 0, 0});
    }
  }

  // the tails as three strided views: current every 16 bytes, prev packed, next every 21 (so most
  // of its tails are not 4-byte aligned)
  struct Views {
    StridedView current, prev, next;
  };
  struct Buffers {
    std::vector<unsigned char> current, prev, next;
  };
  static StridedView Fill(std::vector<unsigned char>& bytes, const std::vector<float3>& tails, int32_t stride) {
    bytes.assign(tails.size() * static_cast<size_t>(stride), 0xCD);
    for (size_t j = 0; j < tails.size(); ++j) std::memcpy(&bytes[j * static_cast<size_t>(stride)], &tails[j], sizeof(float3));
    return StridedView{bytes.data(), stride, static_cast<int32_t>(tails.size())};
  }
  static float3 At(const StridedView& v, int32_t j) {
    float3 t;
    std::memcpy(&t, static_cast<unsigned char*>(v.base) + static_cast<int64_t>(j) * v.stride, sizeof t);
    return t;
  }

  TailInitJob Job(Buffers& buffers) {
    return TailInitJob{ArrayOf(springs_.data(), springs_.size()), ArrayOf(logics_.data(), logics_.size()),
                       ArrayOf(transforms_.data(), transforms_.size()), Fill(buffers.current, current_, 16),
                       Fill(buffers.prev, prev_, 12), Fill(buffers.next, next_, 21)};
  }

  void ExpectTails(const TailInitJob& job, const ref::TailsReference& expected) const {
    for (int32_t j = 0; j < 12; ++j) {
      const std::pair<const StridedView*, const ref::Vec3d*> tails[] = {
          {&job.currentTails, &expected.current[static_cast<size_t>(j)]},
          {&job.prevTails, &expected.prev[static_cast<size_t>(j)]},
          {&job.nextTails, &expected.next[static_cast<size_t>(j)]}};
      for (const auto& [view, e] : tails) {
        const float3 t = At(*view, j);
        EXPECT_TRUE(Near(t.x, e->x, 1e-6, 1e-6)) << "joint " << j;
        EXPECT_TRUE(Near(t.y, e->y, 1e-6, 1e-6)) << "joint " << j;
        EXPECT_TRUE(Near(t.z, e->z, 1e-6, 1e-6)) << "joint " << j;
      }
    }
  }

  std::vector<BlittableTransform> transforms_;
  std::vector<BlittableSpring> springs_;
  std::vector<BlittableJointImmutable> logics_;
  std::vector<float3> current_, prev_, next_;
};

TEST_P(TailInit, SeedsUnsetTailsAtTheRestPoseInWorldOrCentreSpace) {
  const ref::TailsReference expected = ref::TailInit(springs_, logics_, transforms_, current_, prev_, next_);
  for (const Schedule& schedule : kSchedules) {
    if (!schedule.workStealing) continue;
    SCOPED_TRACE(schedule.name);
    Buffers buffers;
    TailInitJob job = Job(buffers);
    Workers(schedule.workers).RunParallelFor(Fn<host::entries::TailInitJob>(), &job, static_cast<int32_t>(springs_.size()),
                                             schedule.batchSize);
    ExpectTails(job, expected);
    // the bytes between the strided tails are not touched
    for (size_t b = 0; b < buffers.current.size(); ++b) {
      if (b % 16 >= 12) {
        ASSERT_EQ(buffers.current[b], 0xCD);
      }
    }
    for (size_t b = 0; b < buffers.next.size(); ++b) {
      if (b % 21 >= 12) {
        ASSERT_EQ(buffers.next[b], 0xCD);
      }
    }
  }
}

// what the reference says, spelled out for the cases that matter
TEST_P(TailInit, HonoursTheNaNTestTheHeadFallbackAndAnIdentityCentre) {
  Buffers buffers;
  TailInitJob job = Job(buffers);
  TheHost().jobs().RunParallelFor(Fn<host::entries::TailInitJob>(), &job, static_cast<int32_t>(springs_.size()), 2);
  auto world = [&](int32_t t) { return transforms_[static_cast<size_t>(t)].localToWorld.c3; };
  auto expectEqual = [](const float3& a, const float4& b, int32_t j) {
    EXPECT_EQ(a.x, b.x) << "joint " << j;
    EXPECT_EQ(a.y, b.y) << "joint " << j;
    EXPECT_EQ(a.z, b.z) << "joint " << j;
  };
  expectEqual(At(job.currentTails, 0), world(2), 0);  // 2.9 truncates to 2
  expectEqual(At(job.prevTails, 1), world(1), 1);     // -1: the head
  expectEqual(At(job.nextTails, 3), world(0), 3);     // -0.5 truncates to 0
  EXPECT_EQ(At(job.currentTails, 2).x, 1.0f);  // x finite, y NaN: set
  EXPECT_EQ(At(job.prevTails, 2).x, 102.0f);
  EXPECT_EQ(At(job.currentTails, 5).x, kInf);  // infinities count as set
  EXPECT_EQ(At(job.nextTails, 5).x, 205.0f);
  EXPECT_EQ(At(job.currentTails, 6).x, -kInf);
  EXPECT_EQ(At(job.prevTails, 6).x, 106.0f);
  // an identity centre gives the world numbers exactly; -1.5 truncates to -1, the head
  expectEqual(At(job.currentTails, 7), world(3), 7);
  expectEqual(At(job.nextTails, 8), world(5), 8);
  // spans of count 0 or less, and joints outside every span, stay unset
  for (int32_t j : {9, 10, 11}) {
    EXPECT_TRUE(std::isnan(At(job.currentTails, j).x)) << "joint " << j;
    EXPECT_EQ(At(job.prevTails, j).x, 100.0f + j);
  }
}

// A centre of scale 0 is not detected: the chain's tails come out non-finite, the others as ever.
TEST_P(TailInit, ASingularCentreGivesNonFiniteTailsToItsChainOnly) {
  transforms_[3] = Record(float3{1.0f, 2.0f, 3.0f}, quaternion{0, 0, 0, 1}, float3{0, 0, 0});  // spring 1's centre
  const ref::TailsReference expected = ref::TailInit(springs_, logics_, transforms_, current_, prev_, next_);
  Buffers buffers;
  TailInitJob job = Job(buffers);
  TheHost().jobs().RunParallelFor(Fn<host::entries::TailInitJob>(), &job, static_cast<int32_t>(springs_.size()), 1);
  for (const StridedView* view : {&job.currentTails, &job.prevTails, &job.nextTails}) {
    const float3 t = At(*view, 4);  // spring 1's only unset joint
    EXPECT_FALSE(std::isfinite(t.x) || std::isfinite(t.y) || std::isfinite(t.z)) << t.x << " " << t.y << " " << t.z;
  }
  for (int32_t j : {0, 1, 3, 7, 8}) {
    const float3 t = At(job.currentTails, j);
    const ref::Vec3d& e = expected.current[static_cast<size_t>(j)];
    EXPECT_TRUE(Near(t.x, e.x, 1e-6, 1e-6) && Near(t.y, e.y, 1e-6, 1e-6) && Near(t.z, e.z, 1e-6, 1e-6)) << "joint " << j;
  }
}

TEST_P(TailInit, RunningTwiceChangesNothingTheSecondTime) {
  Buffers buffers;
  TailInitJob job = Job(buffers);
  TheHost().jobs().RunParallelFor(Fn<host::entries::TailInitJob>(), &job, static_cast<int32_t>(springs_.size()), 1);
  const Buffers once = buffers;
  TheHost().jobs().RunParallelFor(Fn<host::entries::TailInitJob>(), &job, static_cast<int32_t>(springs_.size()), 1);
  // joints 9 to 11 are outside every span and keep their NaN
  EXPECT_EQ(buffers.current, once.current);
  EXPECT_EQ(buffers.prev, once.prev);
  EXPECT_EQ(buffers.next, once.next);
}

TEST_P(TailInit, EmptyAndInvertedBatchesWriteNothing) {
  Buffers buffers;
  TailInitJob job = Job(buffers);
  const Buffers before = buffers;
  TheHost().jobs().RunScripted(Fn<host::entries::TailInitJob>(), &job, nullptr, {{{2, 0}, {1, 1}}, {{5, 4}}});
  EXPECT_EQ(buffers.current, before.current);
  EXPECT_EQ(buffers.prev, before.prev);
  EXPECT_EQ(buffers.next, before.next);
}

REREZ_INSTANTIATE_PER_BUILD(TailInit);

}  // namespace
}  // namespace rerez::test
