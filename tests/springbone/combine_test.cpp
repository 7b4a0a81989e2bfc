// combine_test.cpp: CombineSpringsJob, CombineJointsJob and CombineCollidersJob through the exported entry and both builds' kernels.
#include <climits>
#include <cmath>
#include <string>

#include "tests/springbone/transform_fixture.h"
#include "tests/support/rerez_test.h"

namespace rerez::test {
namespace {

// a strided destination: records of recordSize bytes every stride bytes, the gaps poisoned
struct StridedBuffer {
  // The initialisers run in declaration order, bytes first, and the names inside them mean the
  // parameters, so bytes is sized from the stride passed in and not from a member that has no
  // value yet. stride must be positive, since View and GapsUntouched divide by it.
  StridedBuffer(int32_t count, int32_t recordSize, int32_t stride)
      : bytes(static_cast<size_t>(count) * static_cast<size_t>(stride), 0xCD), stride(stride), recordSize(recordSize) {}
  // The record count is recovered from the buffer size: 17 records at stride 40 take 680 bytes,
  // and 680 / 40 is 17 again. The view points into bytes, so the buffer must outlive the job that
  // uses it.
  StridedView View() { return StridedView{bytes.data(), stride, static_cast<int32_t>(bytes.size() / static_cast<size_t>(stride))}; }
  unsigned char* At(int32_t i) { return bytes.data() + static_cast<size_t>(i) * static_cast<size_t>(stride); }
  // every byte outside the records still holds the poison
  bool GapsUntouched() const {
    // b % stride is the offset inside a slot. With recordSize 32 and stride 40, offsets 32 to 39
    // of each slot are checked; with recordSize equal to stride there is no gap and the answer is
    // true whatever the bytes hold.
    for (size_t b = 0; b < bytes.size(); ++b) {
      if (static_cast<int32_t>(b % static_cast<size_t>(stride)) >= recordSize && bytes[b] != 0xCD) return false;
    }
    return true;
  }
  std::vector<unsigned char> bytes;
  int32_t stride;
  int32_t recordSize;
};

// bytes that a conversion would change: NaNs with payloads, negative zeros, odd patterns
template <class T>
std::vector<T> Varied(int32_t count, uint32_t seed) {
  // sizeof(T) must be a multiple of 4 and T a plain byte-copyable struct: the loop writes whole
  // 4-byte words over the objects and would otherwise run past the end of the vector.
  std::vector<T> v(static_cast<size_t>(count));
  uint32_t state = seed;
  unsigned char* p = reinterpret_cast<unsigned char*>(v.data());
  for (size_t b = 0; b < v.size() * sizeof(T); b += 4) {
    // Unsigned arithmetic wraps, so a seed gives the same words on each run and a failure can be
    // repeated.
    state = state * 1664525u + 1013904223u;
    uint32_t word = state;
    if ((b / 4) % 5 == 0) word = 0x7FC00000u | (state & 0x3FFFFF);  // quiet NaN with a payload
    // This check comes second and wins where both apply: words 0 and 35 become -0.0, while words 5
    // and 10 stay NaNs.
    if ((b / 4) % 7 == 0) word = 0x80000000u;                         // -0.0
    std::memcpy(p + b, &word, 4);
  }
  return v;
}

class CombineJobs : public PerBuild {};

// One source spring and the four values the job rebases it with. In the wrapping case INT32_MAX
// plus the collider offset 1 becomes INT32_MIN, and INT32_MIN + 1 plus the logic offset -3 becomes
// INT32_MAX - 1.
struct SpringCase {
  const char* name;
  BlittableSpring source;
  int32_t modelIndex, colliderOffset, logicOffset, transformIndexOffset;
};

// the source's transformIndexOffset, modelIndex and reserved word are ignored
const SpringCase kSpringCases[] = {
    {"rebased", {{3, 2}, {0, 5}, 4, 99, 7, -5}, 1, 10, 20, 30},
    {"no centre", {{0, 0}, {7, 3}, -1, 0, 0, 0}, 0, 0, 0, 0},
    {"empty spans are rebased too", {{5, 0}, {9, 0}, 2, 1, 1, 1}, 3, 100, 200, 300},
    {"negative counts are kept", {{1, -4}, {2, -1}, 0, 0, 0, 0}, 2, 7, 8, 9},
    {"starts wrap at 32 bits", {{INT32_MAX, 1}, {INT32_MIN + 1, 2}, 0, 0, 0, 0}, 5, 1, -3, -1},
    {"negative offsets", {{40, 3}, {50, 6}, 12, 0, 0, 0}, 4, -40, -50, 64},
};

TEST_P(CombineJobs, SpringsAreRebasedIntoTheirSlots) {
  for (const Schedule& schedule : kSchedules) {
    SCOPED_TRACE(schedule.name);
    for (const SpringCase& c : kSpringCases) {
      SCOPED_TRACE(c.name);
      // the same spring seventeen times, so batches of every size meet it
      const int32_t count = 17;
      std::vector<BlittableSpring> source(static_cast<size_t>(count), c.source);
      // Each pairing of schedule and case gets a newly poisoned destination, so a record that a
      // kernel skips cannot pass on what an earlier run left there.
      StridedBuffer destination(count, sizeof(BlittableSpring), 40);
      CombineSpringsJob job{ArrayOf(source.data(), source.size()), destination.View(), c.modelIndex,
                            c.colliderOffset, c.logicOffset, c.transformIndexOffset};
      Workers(schedule.workers).RunParallelFor(Fn<host::entries::CombineSpringsJob>(), &job, count, schedule.batchSize);
      // One expected record serves all seventeen slots, because the sources are identical and the
      // result does not depend on the index.
      const BlittableSpring expected =
          ref::CombineSpring(c.source, c.modelIndex, c.colliderOffset, c.logicOffset, c.transformIndexOffset);
      for (int32_t i = 0; i < count; ++i)
        EXPECT_TRUE(SameBytes(destination.At(i), &expected, sizeof expected)) << "spring " << i;
      // A kernel that stores more than a record, or steps by the wrong stride, shows up here even
      // if the records compare equal.
      EXPECT_TRUE(destination.GapsUntouched());
    }
  }
}

TEST_P(CombineJobs, JointRecordsAreCopiedAsBytesBetweenStridedViews) {
  const int32_t count = 37;
  const std::vector<BlittableJointImmutable> logics = Varied<BlittableJointImmutable>(count, 1);
  const std::vector<BlittableJointMutable> joints = Varied<BlittableJointMutable>(count, 2);
  // strided sources too: each record sits inside a wider slot
  StridedBuffer sourceLogics(count, sizeof(BlittableJointImmutable), 56), sourceJoints(count, sizeof(BlittableJointMutable), 72);
  // The records are first spread into the wide source slots; the packed vectors stay aside as the
  // expected values.
  for (int32_t i = 0; i < count; ++i) {
    std::memcpy(sourceLogics.At(i), &logics[static_cast<size_t>(i)], sizeof(BlittableJointImmutable));
    std::memcpy(sourceJoints.At(i), &joints[static_cast<size_t>(i)], sizeof(BlittableJointMutable));
  }
  for (const Schedule& schedule : kSchedules) {
    SCOPED_TRACE(schedule.name);
    // The destination strides differ from the source strides (52 against 56, 68 against 72), so a
    // kernel that used one stride for both would go wrong from record 1 on, reading at byte 52
    // instead of 56.
    StridedBuffer destinationLogics(count, sizeof(BlittableJointImmutable), 52);
    StridedBuffer destinationJoints(count, sizeof(BlittableJointMutable), 68);
    CombineJointsJob job{sourceLogics.View(), sourceJoints.View(), destinationLogics.View(), destinationJoints.View()};
    Workers(schedule.workers).RunParallelFor(Fn<host::entries::CombineJointsJob>(), &job, count, schedule.batchSize);
    for (int32_t i = 0; i < count; ++i) {
      // The comparison is by bytes because the records hold NaNs, which are unequal to themselves
      // as floats, and -0.0, which equals 0.0.
      EXPECT_TRUE(SameBytes(destinationLogics.At(i), &logics[static_cast<size_t>(i)], sizeof(BlittableJointImmutable))) << i;
      EXPECT_TRUE(SameBytes(destinationJoints.At(i), &joints[static_cast<size_t>(i)], sizeof(BlittableJointMutable))) << i;
    }
    EXPECT_TRUE(destinationLogics.GapsUntouched());
    EXPECT_TRUE(destinationJoints.GapsUntouched());
  }
}

TEST_P(CombineJobs, CollidersAreCopiedAsBytesIntoAStridedView) {
  const int32_t count = 37;
  // Only the destination is strided in this job; the source is passed as a packed array.
  std::vector<BlittableCollider> colliders = Varied<BlittableCollider>(count, 3);
  for (const Schedule& schedule : kSchedules) {
    SCOPED_TRACE(schedule.name);
    StridedBuffer destination(count, sizeof(BlittableCollider), 44);
    CombineCollidersJob job{ArrayOf(colliders.data(), colliders.size()), destination.View()};
    Workers(schedule.workers).RunParallelFor(Fn<host::entries::CombineCollidersJob>(), &job, count, schedule.batchSize);
    for (int32_t i = 0; i < count; ++i)
      EXPECT_TRUE(SameBytes(destination.At(i), &colliders[static_cast<size_t>(i)], sizeof(BlittableCollider))) << i;
    EXPECT_TRUE(destination.GapsUntouched());
  }
}

// Batches with begin not less than end write nothing, in all three jobs.
TEST_P(CombineJobs, EmptyAndInvertedBatchesWriteNothing) {
  // Two lists of batches: 3 to 1 is inverted, 2 to 2 empty, 4 to 0 inverted. A loop that ran until
  // its index equalled end would stop at once on the empty batch but run away upwards from 3 or 4.
  const std::vector<std::vector<host::Batch>> script = {{{3, 1}, {2, 2}}, {{4, 0}}};
  std::vector<BlittableSpring> springs(4, kSpringCases[0].source);
  // The stride is the record size, so there are no gaps and the whole buffer consists of records
  // that must stay poisoned.
  StridedBuffer springDestination(4, sizeof(BlittableSpring), sizeof(BlittableSpring));
  CombineSpringsJob springJob{ArrayOf(springs.data(), springs.size()), springDestination.View(), 1, 2, 3, 4};
  TheHost().jobs().RunScripted(Fn<host::entries::CombineSpringsJob>(), &springJob, nullptr, script);

  std::vector<BlittableJointImmutable> logics = Varied<BlittableJointImmutable>(4, 4);
  std::vector<BlittableJointMutable> joints = Varied<BlittableJointMutable>(4, 5);
  StridedBuffer logicDestination(4, sizeof(BlittableJointImmutable), sizeof(BlittableJointImmutable));
  StridedBuffer jointDestination(4, sizeof(BlittableJointMutable), sizeof(BlittableJointMutable));
  // The views are written out by hand as pointer, stride and count; the sources are packed, so
  // their stride is the record size.
  CombineJointsJob jointJob{{logics.data(), sizeof(BlittableJointImmutable), 4}, {joints.data(), sizeof(BlittableJointMutable), 4},
                            logicDestination.View(), jointDestination.View()};
  TheHost().jobs().RunScripted(Fn<host::entries::CombineJointsJob>(), &jointJob, nullptr, script);

  std::vector<BlittableCollider> colliders = Varied<BlittableCollider>(4, 6);
  StridedBuffer colliderDestination(4, sizeof(BlittableCollider), sizeof(BlittableCollider));
  CombineCollidersJob colliderJob{ArrayOf(colliders.data(), colliders.size()), colliderDestination.View()};
  TheHost().jobs().RunScripted(Fn<host::entries::CombineCollidersJob>(), &colliderJob, nullptr, script);

  for (const StridedBuffer* b : {&springDestination, &logicDestination, &jointDestination, &colliderDestination}) {
    // ASSERT ends the test at the first changed byte instead of reporting each one.
    for (unsigned char byte : b->bytes) ASSERT_EQ(byte, 0xCD);
  }
}

// A destination record may overlap its own source record (a batch built in place): it still
// arrives as the source held it before the job, whichever way the two are shifted.
TEST_P(CombineJobs, ARecordOverlappingItsOwnSourceArrivesAsItWas) {
  // one buffer per array, the source record at byte 32 and the destination shift bytes away
  struct Shared {
    // The record starts at byte 32, so the shift -8 still lands inside, at byte 24. The largest
    // shift, 20, starts at byte 52 and leaves room for a record of up to 76 bytes.
    std::vector<unsigned char> bytes = std::vector<unsigned char>(128, 0xCD);
    unsigned char* At(int32_t shift) { return bytes.data() + 32 + shift; }
  };
  const BlittableJointImmutable logic = Varied<BlittableJointImmutable>(1, 7)[0];
  const BlittableJointMutable joint = Varied<BlittableJointMutable>(1, 8)[0];
  const BlittableCollider collider = Varied<BlittableCollider>(1, 9)[0];
  const SpringCase& c = kSpringCases[0];
  // The expected spring is computed from the constant case, since the job may overwrite part of
  // the source in the buffer.
  const BlittableSpring combined =
      ref::CombineSpring(c.source, c.modelIndex, c.colliderOffset, c.logicOffset, c.transformIndexOffset);
  // Both directions are needed. At shift 4 a word-by-word copy from the front would overwrite word
  // 1 before reading it and smear word 0 along the record; at shift -8 a copy from the back would
  // fail in the same manner.
  for (int32_t shift : {-8, 4, 8, 20}) {
    SCOPED_TRACE("destination " + std::to_string(shift) + " bytes from the source");
    // The buffers are made anew for each shift, because a run leaves its source record partly
    // overwritten.
    Shared logics, joints, colliders, springs;
    std::memcpy(logics.At(0), &logic, sizeof logic);
    std::memcpy(joints.At(0), &joint, sizeof joint);
    std::memcpy(colliders.At(0), &collider, sizeof collider);
    std::memcpy(springs.At(0), &c.source, sizeof c.source);

    CombineJointsJob jointJob{{logics.At(0), sizeof logic, 1}, {joints.At(0), sizeof joint, 1},
                              {logics.At(shift), sizeof logic, 1}, {joints.At(shift), sizeof joint, 1}};
    TheHost().jobs().RunParallelFor(Fn<host::entries::CombineJointsJob>(), &jointJob, 1, 1);
    CombineCollidersJob colliderJob{ArrayOf(colliders.At(0), 1), {colliders.At(shift), sizeof collider, 1}};
    TheHost().jobs().RunParallelFor(Fn<host::entries::CombineCollidersJob>(), &colliderJob, 1, 1);
    // This job changes fields as well as moving them, so a field must have been read before a
    // store lands on it.
    CombineSpringsJob springJob{ArrayOf(springs.At(0), 1), {springs.At(shift), sizeof combined, 1}, c.modelIndex,
                                c.colliderOffset, c.logicOffset, c.transformIndexOffset};
    TheHost().jobs().RunParallelFor(Fn<host::entries::CombineSpringsJob>(), &springJob, 1, 1);

    EXPECT_TRUE(SameBytes(logics.At(shift), &logic, sizeof logic));
    EXPECT_TRUE(SameBytes(joints.At(shift), &joint, sizeof joint));
    EXPECT_TRUE(SameBytes(colliders.At(shift), &collider, sizeof collider));
    EXPECT_TRUE(SameBytes(springs.At(shift), &combined, sizeof combined));
  }
}

// A TEST_P suite runs no test until it is instantiated with parameters.
REREZ_INSTANTIATE_PER_BUILD(CombineJobs);

}  // namespace
}  // namespace rerez::test
