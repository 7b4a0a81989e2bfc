// snapshot_test.cpp: TransformSnapshotJob through the exported entry and both builds' kernels.
#include <cstring>
#include <limits>
#include <string>

#include "tests/springbone/transform_fixture.h"
#include "tests/support/rerez_test.h"

namespace rerez::test {
namespace {

class TransformSnapshot : public PerBuild {
 protected:
  rerez_JobKernel Kernel() const { return Fn<host::entries::TransformSnapshotJob>(); }

  // the record the job must write for transform t: the engine's answers, row 3 the world rotation
  BlittableTransform Expected(int32_t t) const {
    const host::TransformHierarchy& h = sample_.hierarchy;
    // The record is zeroed first because it is later compared as a whole, so a byte that no
    // assignment sets still has a known value.
    BlittableTransform r{};
    r.localPosition = h.LocalPosition(t);
    r.localRotation = h.LocalRotation(t);
    r.localScale = h.LocalScale(t);
    r.localToWorld = h.LocalToWorld(t);
    // This must follow the localToWorld assignment, which would otherwise put the engine's own row
    // back. Row 3 is the w of the four columns, c0.w to c3.w.
    SetRow3(r, h.Rotation(t));
    return r;
  }

  void ExpectWritten(const std::vector<BlittableTransform>& records, int32_t u) const {
    // Records are in user order while Expected takes a hierarchy index, so userOrder translates
    // between the two.
    const BlittableTransform expected = Expected(sample_.userOrder[static_cast<size_t>(u)]);
    EXPECT_TRUE(SameBytes(&records[static_cast<size_t>(u)], &expected, sizeof expected)) << "user index " << u;
  }

  // googletest builds a new fixture for each test, so transforms that one test adds are not seen
  // by another.
  SampleHierarchy sample_;
};

TEST_P(TransformSnapshot, WritesEveryRecordOnOneOrEightWorkersWithRotationInRowThree) {
  for (const Schedule& schedule : kSchedules) {
    SCOPED_TRACE(schedule.name);
    // Poison rather than zeros, so a record that no worker reaches fails the comparison.
    std::vector<BlittableTransform> records = Poisoned<BlittableTransform>(static_cast<size_t>(sample_.size()));
    TransformSnapshotJob job{ArrayOf(records.data(), records.size())};
    Workers(schedule.workers).RunTransformAccess(Kernel(), &job, *sample_.array, schedule.batchSize, schedule.workStealing);
    for (int32_t u = 0; u < sample_.size(); ++u) ExpectWritten(records, u);
  }
}

TEST_P(TransformSnapshot, CallsTheFiveGettersInOrderWithZeroedOutputs) {
  using Call = host::TransformServiceCall;
  const Call::Service order[] = {Call::kGetRotation, Call::kGetLocalPosition, Call::kGetLocalRotation,
                                 Call::kGetLocalScale, Call::kGetLocalToWorldMatrix};
  for (int workers : {1, 8}) {
    std::vector<BlittableTransform> records(static_cast<size_t>(sample_.size()));
    TransformSnapshotJob job{ArrayOf(records.data(), records.size())};
    // The recorder is passed to nothing, so it has to exist before the run. One per pass keeps the
    // calls of the two worker counts apart.
    host::TransformServiceRecorder recorder;
    Workers(workers).RunTransformAccess(Kernel(), &job, *sample_.array, 2, true);
    for (int32_t t = 0; t < sample_.hierarchy.size(); ++t) {
      // Order is checked per transform, because calls for different transforms may interleave when
      // eight workers run.
      const std::vector<Call> calls = recorder.CallsFor(t);
      // ASSERT rather than EXPECT, since the loop below indexes calls up to 4.
      ASSERT_EQ(calls.size(), 5u) << "transform " << t << ", " << workers << " workers";
      for (size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(calls[k].service, order[k]) << "transform " << t << " call " << k;
        EXPECT_TRUE(calls[k].outputZeroed) << "transform " << t << " call " << k;
      }
    }
  }
}

// An infinite scale under a rotated parent makes the engine's product 0 * inf = NaN in row 3;
// the record still carries the world rotation there.
TEST_P(TransformSnapshot, ReplacesARowThreeOtherThanZeroZeroZeroOne) {
  const float inf = std::numeric_limits<float>::infinity();
  const int32_t t = sample_.hierarchy.Add(0, float3{0.0f, 1.0f, 0.0f}, Turn(0, 0, 1, 0.2), float3{inf, 1.0f, 1.0f});
  host::TransformAccessArray array(sample_.hierarchy, {t});
  const float4x4 engine = sample_.hierarchy.LocalToWorld(t);
  // Checks the premise: if the engine's row were 0, 0, 0, 1, the test would prove nothing. A NaN
  // compares unequal to 0, so it makes the condition false as wanted.
  ASSERT_FALSE(engine.c0.w == 0.0f && engine.c1.w == 0.0f && engine.c2.w == 0.0f && engine.c3.w == 1.0f);
  std::vector<BlittableTransform> records = Poisoned<BlittableTransform>(1);
  TransformSnapshotJob job{ArrayOf(records.data(), records.size())};
  TheHost().jobs().RunTransformAccess(Kernel(), &job, array, 1, true);
  const BlittableTransform expected = Expected(t);
  EXPECT_TRUE(SameBytes(&records[0], &expected, sizeof expected));
  const quaternion q = sample_.hierarchy.Rotation(t);
  // Checked directly as well, because Expected builds its row with a helper: x belongs in the
  // first column and w in the last.
  EXPECT_EQ(records[0].localToWorld.c0.w, q.x);
  EXPECT_EQ(records[0].localToWorld.c3.w, q.w);
}

// Nothing is converted: a signalling NaN with a payload, negative zeros and a subnormal reach the
// record bit for bit, and a rotation that is not of unit length stays so.
TEST_P(TransformSnapshot, StoresTheEnginesAnswersBitForBit) {
  auto bits = [](uint32_t b) {
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
  };
  // 0x7F800123 has all exponent bits set and the top fraction bit clear, which makes it a
  // signalling NaN; 0x00000005 has a zero exponent, so it is 5 times the smallest subnormal.
  const float signalling = bits(0x7F800123u), subnormal = bits(0x00000005u);
  // The rotation has length 5 (3 and 4 squared sum to 25), so normalising it would turn w from 4
  // into 0.8. The transform is a root, so its world rotation is its local one.
  const int32_t t = sample_.hierarchy.Add(-1, float3{signalling, -0.0f, subnormal}, quaternion{0.0f, 3.0f, -0.0f, 4.0f},
                                          float3{-0.0f, subnormal, 2.0f});
  host::TransformAccessArray array(sample_.hierarchy, {t});
  std::vector<BlittableTransform> records = Poisoned<BlittableTransform>(1);
  TransformSnapshotJob job{ArrayOf(records.data(), records.size())};
  TheHost().jobs().RunTransformAccess(Kernel(), &job, array, 1, true);
  const BlittableTransform expected = Expected(t);
  EXPECT_TRUE(SameBytes(&records[0], &expected, sizeof expected));
  // Compared by bytes, because a NaN never equals itself as a float.
  EXPECT_TRUE(SameBytes(&records[0].localPosition.x, &signalling, sizeof signalling));
  EXPECT_EQ(Row3(records[0]).w, 4.0f);
}

TEST_P(TransformSnapshot, FixedRangesWriteOnlyTheCallingWorkersPair) {
  std::vector<BlittableTransform> records = Poisoned<BlittableTransform>(static_cast<size_t>(sample_.size()));
  const std::vector<BlittableTransform> untouched = records;
  TransformSnapshotJob job{ArrayOf(records.data(), records.size())};
  TransformAccessHeader header{sample_.array->handle(), 0, 0};
  // worker 0: sorted positions [2, 6); worker 1: an empty pair; worker 2: an inverted one
  const std::vector<int32_t> pairs = {2, 6, 7, 7, 9, 8};
  TheHost().jobs().RunScripted(Kernel(), &job, &header, {}, pairs);
  // The ranges count sorted positions but the records lie in user order, so each position is
  // mapped before its record is looked up.
  const std::vector<int32_t>& sortedToUser = sample_.array->sortedToUser();
  for (size_t i = 0; i < sortedToUser.size(); ++i) {
    const int32_t u = sortedToUser[i];
    // The end is exclusive: positions 2, 3, 4 and 5 are written and the others must keep their
    // poison.
    if (i >= 2 && i < 6) {
      ExpectWritten(records, u);
    } else {
      // untouched[0] serves for every index because the poisoned records all hold the same bytes.
      EXPECT_TRUE(SameBytes(&records[static_cast<size_t>(u)], &untouched[0], sizeof(BlittableTransform)))
          << "sorted position " << i << " was written";
    }
  }
}

REREZ_INSTANTIATE_PER_BUILD(TransformSnapshot);

}  // namespace
}  // namespace rerez::test
