// write_back_test.cpp: RotationWriteBackJob through the exported entry and both builds' kernels.
#include <string>

#include "tests/springbone/transform_fixture.h"
#include "tests/support/float_compare.h"
#include "tests/support/rerez_test.h"

namespace rerez::test {
namespace {

// Fills records with known rotations, runs the write-back kernel over a sample hierarchy, and
// checks either the calls the engine received or the rotations the hierarchy ends with. Record u
// belongs to the transform userOrder[u], while batches and fixed ranges count in sorted positions,
// and sortedToUser leads from one to the other. The two cases that look at calls make a
// TransformServiceRecorder before the run; the other two read world rotations back from the
// hierarchy.
class RotationWriteBack : public PerBuild {
 protected:
  rerez_JobKernel Kernel() const { return Fn<host::entries::RotationWriteBackJob>(); }

  // records whose rows 0-2 are poison and whose row 3 holds rotation u, some of them not unit
  std::vector<BlittableTransform> Records() const {
    std::vector<BlittableTransform> records = Poisoned<BlittableTransform>(static_cast<size_t>(sample_.size()));
    for (int32_t u = 0; u < sample_.size(); ++u) {
      // Every third record gets w = 2, so its length is above 2: u = 3 gives (0.3, -0.2, 0.3, 2).
      // A kernel that normalised what it reads would change these and fail the byte comparison.
      const quaternion q = u % 3 == 0 ? quaternion{0.1f * u, -0.2f, 0.3f, 2.0f} : Turn(u, 1, -u, 0.3 * u);
      SetRow3(records[static_cast<size_t>(u)], q);
    }
    return records;
  }
  // t is a transform of the hierarchy, not a user index. The relative part of the tolerance is 0,
  // so each component may be off by the same absolute amount, and a quaternion of opposite sign
  // does not pass although it is the same turn.
  void ExpectWorldRotation(int32_t t, const quaternion& expected, double tolerance) const {
    const quaternion q = sample_.hierarchy.Rotation(t);
    EXPECT_TRUE(Near(q.x, expected.x, 0, tolerance)) << "transform " << t;
    EXPECT_TRUE(Near(q.y, expected.y, 0, tolerance)) << "transform " << t;
    EXPECT_TRUE(Near(q.z, expected.z, 0, tolerance)) << "transform " << t;
    EXPECT_TRUE(Near(q.w, expected.w, 0, tolerance)) << "transform " << t;
  }

  SampleHierarchy sample_;
};

TEST_P(RotationWriteBack, HandsEveryStoredRotationToTheEngineUnchanged) {
  for (const Schedule& schedule : kSchedules) {
    SCOPED_TRACE(schedule.name);
    std::vector<BlittableTransform> records = Records();
    RotationWriteBackJob job{ArrayOf(records.data(), records.size())};
    host::TransformServiceRecorder recorder;
    Workers(schedule.workers).RunTransformAccess(Kernel(), &job, *sample_.array, schedule.batchSize, schedule.workStealing);
    for (int32_t u = 0; u < sample_.size(); ++u) {
      const std::vector<host::TransformServiceCall> calls = recorder.CallsFor(sample_.userOrder[static_cast<size_t>(u)]);
      // Exactly one call per transform: none would mean a batch was left out, two that batches
      // overlapped or were taken twice. ASSERT also guards the calls[0] below.
      ASSERT_EQ(calls.size(), 1u) << "user index " << u;
      EXPECT_EQ(calls[0].service, host::TransformServiceCall::kSetRotation);
      const quaternion stored = Row3(records[static_cast<size_t>(u)]);
      // Compared as bytes, so even a rounding in the last place or a changed sign of zero fails.
      EXPECT_TRUE(SameBytes(&calls[0].rotation, &stored, sizeof stored)) << "user index " << u;
    }
  }
}

TEST_P(RotationWriteBack, FixedRangesSetOnlyTheCallingWorkersPair) {
  std::vector<BlittableTransform> records = Records();
  RotationWriteBackJob job{ArrayOf(records.data(), records.size())};
  TransformAccessHeader header{sample_.array->handle(), 3, 0};
  // Read as begin and end, the pairs are 5 to 5, 1 to 4 and 4 to 0. The three calls expected below
  // are the sorted positions 1, 2 and 3, which is the pair 1 to 4 with its end left out.
  const std::vector<int32_t> pairs = {5, 5, 1, 4, 4, 0};
  host::TransformServiceRecorder recorder;
  TheHost().jobs().RunScripted(Kernel(), &job, &header, {}, pairs);
  const std::vector<int32_t>& sortedToUser = sample_.array->sortedToUser();
  ASSERT_EQ(recorder.Calls().size(), 3u);
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(recorder.Calls()[i - 1].transform, sample_.userOrder[static_cast<size_t>(sortedToUser[i])]);
  }
}

// What the snapshot read, the write-back puts back, also with parents and children on different workers.
TEST_P(RotationWriteBack, RightAfterASnapshotRestoresTheRotationsReadOnOneOrEightWorkers) {
  for (const Schedule& schedule : kSchedules) {
    SCOPED_TRACE(schedule.name);
    // A hierarchy of its own for each schedule, because the loop below overwrites its local
    // rotations.
    SampleHierarchy sample;
    std::vector<quaternion> read;
    for (int32_t u = 0; u < sample.size(); ++u) read.push_back(sample.hierarchy.Rotation(sample.userOrder[static_cast<size_t>(u)]));
    std::vector<BlittableTransform> records(static_cast<size_t>(sample.size()));
    TransformSnapshotJob snapshot{ArrayOf(records.data(), records.size())};
    host::JobSystem& jobs = Workers(schedule.workers);
    jobs.RunTransformAccess(Fn<host::entries::TransformSnapshotJob>(), &snapshot, *sample.array, schedule.batchSize,
                            schedule.workStealing);
    // Turns every transform away from what the snapshot read, by an angle that grows with t, so
    // that the comparison at the end can only pass if the write-back did its work.
    for (int32_t t = 0; t < sample.hierarchy.size(); ++t) sample.hierarchy.SetLocalRotation(t, Turn(1, 1, 1, 0.1 * t));
    RotationWriteBackJob writeBack{ArrayOf(records.data(), records.size())};
    jobs.RunTransformAccess(Kernel(), &writeBack, *sample.array, schedule.batchSize, schedule.workStealing);
    for (int32_t u = 0; u < sample.size(); ++u) {
      const quaternion q = sample.hierarchy.Rotation(sample.userOrder[static_cast<size_t>(u)]);
      const quaternion& r = read[static_cast<size_t>(u)];
      EXPECT_TRUE(Near(q.x, r.x, 0, 2e-6) && Near(q.y, r.y, 0, 2e-6) && Near(q.z, r.z, 0, 2e-6) && Near(q.w, r.w, 0, 2e-6))
          << "user index " << u;
    }
  }
}

// A child whose rotation reaches the engine before its parent's still ends with its own.
TEST_P(RotationWriteBack, ChildSetBeforeItsParentKeepsTheRotationItWasGiven) {
  std::vector<BlittableTransform> records = Records();
  RotationWriteBackJob job{ArrayOf(records.data(), records.size())};
  TransformAccessHeader header{sample_.array->handle(), 1, 0};
  // job index 0 takes the deepest half of the sorted positions, job index 1 the rest, in that order
  const int32_t n = sample_.size();
  // With n = 10 the positions 5 to 9 are written first and 0 to 4 after them.
  const std::vector<std::vector<host::Batch>> script = {{{n / 2, n}}, {{0, n / 2}}};
  TheHost().jobs().RunScripted(Kernel(), &job, &header, script);
  for (int32_t u = 0; u < n; ++u) {
    // The 8e-6 allowed below is four times that of the snapshot case, as the stored components
    // here reach 2.
    const quaternion stored = Row3(records[static_cast<size_t>(u)]);
    // the engine keeps what it is given; a rotation that is not unit stays so (within rounding)
    ExpectWorldRotation(sample_.userOrder[static_cast<size_t>(u)], stored, 2e-6 * 4);
  }
}

REREZ_INSTANTIATE_PER_BUILD(RotationWriteBack);

}  // namespace
}  // namespace rerez::test
