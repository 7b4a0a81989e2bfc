// job_kinds_test.cpp: the parallel-for and transform-access conventions, driven by scripted batches.
#include <cstring>
#include <memory>
#include <vector>

#include "host/transform_hierarchy.h"
#include "tests/seam/probe_log.h"
#include "tests/support/rerez_test.h"

namespace rerez::test {
namespace {

using host::Batch;

// Runs two probe kernels and reads back from a ProbeLog which indices they visited, in what order
// and for which job index. Most tests feed the kernel scripted batches through RunScripted; one
// uses eight real workers and a shared range split. TransformKinds builds on this fixture with a
// small hierarchy, and checks how sorted positions become user indices on the work-stealing and
// fixed-range paths. Kernels are looked up for the build under test, so each case is instantiated
// per build.
class JobKinds : public PerBuild {
 protected:
  rerez_JobKernel KindB() const { return Seam<rerez_JobKernel>("KindBProbe", build()); }
  rerez_JobKernel KindC() const { return Seam<rerez_JobKernel>("KindCProbe", build()); }
  std::unique_ptr<ProbeLog> log_ = std::make_unique<ProbeLog>();

  // Copies the indices in the order they were logged, so comparing the result checks the order of
  // the visits as well as the set.
  std::vector<int32_t> Indices() const {
    std::vector<int32_t> indices;
    for (int32_t i = 0; i < log_->count; ++i) indices.push_back(log_->entries[i].index);
    return indices;
  }
};

TEST_P(JobKinds, KindBRunsEveryBatchInOrderAndSkipsEmptyAndInvertedOnes) {
  // The outer list has one script per job index. Here job 0 gets four batches: {3, 6} gives 3, 4,
  // 5, then {6, 6} and {9, 7} give nothing, and {0, 2} gives 0, 1. The valid batch comes last to
  // show that an empty or inverted one does not end the loop.
  const std::vector<std::vector<Batch>> script = {{{3, 6}, {6, 6}, {9, 7}, {0, 2}}};
  TheHost().jobs().RunScripted(KindB(), log_.get(), nullptr, script);
  EXPECT_EQ(Indices(), (std::vector<int32_t>{3, 4, 5, 0, 1}));
  EXPECT_EQ(log_->batches, 2);
}

TEST_P(JobKinds, KindBStopsAtTheFirstFalseAnswer) {
  // Job 0 has no batches, so its first request is already refused; only job 1 logs, which the
  // jobIndex check confirms.
  const std::vector<std::vector<Batch>> script = {{}, {{5, 7}}};
  TheHost().jobs().RunScripted(KindB(), log_.get(), nullptr, script);
  EXPECT_EQ(Indices(), (std::vector<int32_t>{5, 6}));
  EXPECT_EQ(log_->entries[0].jobIndex, 1);
}

TEST_P(JobKinds, KindBOnEightWorkersVisitsEveryIndexOnce) {
  host::JobSystem workers(8);
  // each worker logs into its own record; together they must cover every index exactly once
  std::vector<int32_t> seen(1000, 0);
  host::HostWorkRanges ranges;
  // 1000 indices in batches of 7 make 143 batches, the last being [994, 1000) with six indices, so
  // the cut at the count is exercised too.
  ranges.Split(1000, 7, 8);
  workers.RunOnWorkers(8, [&](int jobIndex) {
    ProbeLog log;
    KindB()(&log, nullptr, nullptr, &ranges, jobIndex);
    // Workers share this vector, so the addition is atomic: if two of them were wrongly given the
    // same index, both increments must survive to show a 2.
    for (int32_t i = 0; i < log.count; ++i) __atomic_fetch_add(&seen[static_cast<size_t>(log.entries[i].index)], 1, __ATOMIC_RELAXED);
  });
  EXPECT_EQ(seen, std::vector<int32_t>(1000, 1));
}

class TransformKinds : public JobKinds {
 protected:
  void SetUp() override {
    JobKinds::SetUp();
    const float3 zero{0, 0, 0}, one{1, 1, 1};
    const quaternion identity{0, 0, 0, 1};
    // children listed before their parents, so the sorted order differs from the user order
    const int32_t root = hierarchy_.Add(-1, zero, identity, one);
    const int32_t a = hierarchy_.Add(root, zero, identity, one);
    const int32_t b = hierarchy_.Add(a, zero, identity, one);
    // User indices follow this list: b is 0, a is 1 and root is 2. Sorted order puts parents
    // first, so positions 0, 1, 2 map to 2, 1, 0.
    array_ = std::make_unique<host::TransformAccessArray>(hierarchy_, std::vector<int32_t>{b, a, root});
  }
  host::TransformHierarchy hierarchy_;
  std::unique_ptr<host::TransformAccessArray> array_;
};

TEST_P(TransformKinds, WorkStealingPathMapsSortedPositionsToUserIndicesWithCopiedAccess) {
  // The 1 in the second field selects the work-stealing path; the tests below pass 0 and 2 there
  // to get fixed ranges.
  TransformAccessHeader header{array_->handle(), 1, 0};
  const std::vector<std::vector<Batch>> script = {{{0, 3}}};
  TheHost().jobs().RunScripted(KindC(), log_.get(), &header, script);
  ASSERT_EQ(log_->count, 3);
  for (int32_t i = 0; i < 3; ++i) {
    const ProbeEntry& e = log_->entries[i];
    EXPECT_EQ(e.index, array_->sortedToUser()[static_cast<size_t>(i)]);
    EXPECT_EQ(std::memcmp(&e.access, &array_->accesses()[static_cast<size_t>(i)], sizeof(TransformAccess)), 0);
    EXPECT_NE(e.accessAddress, &array_->accesses()[static_cast<size_t>(i)]) << "the body gets a copy";
  }
  // The literal order guards against a mapping that is merely consistent with itself: an identity
  // mapping would give 0, 1, 2.
  EXPECT_EQ(Indices(), (std::vector<int32_t>{2, 1, 0}));
}

TEST_P(TransformKinds, FixedRangePathProcessesOnlyThisWorkersPair) {
  TransformAccessHeader header{array_->handle(), 0, 0};
  // worker 0: sorted positions [1, 3); worker 1: an empty pair; worker 2: an inverted pair
  const std::vector<int32_t> pairs = {1, 3, 2, 2, 3, 1};
  TheHost().jobs().RunScripted(KindC(), log_.get(), &header, {}, pairs);
  // Sorted positions 1 and 2 belong to a and root's other descendant b, whose user indices are 1
  // and 0.
  EXPECT_EQ(Indices(), (std::vector<int32_t>{1, 0}));
  for (int32_t i = 0; i < log_->count; ++i) EXPECT_EQ(log_->entries[i].jobIndex, 0);
}

TEST_P(TransformKinds, FlagOtherThanOneIsTheFixedRangePath) {
  TransformAccessHeader header{array_->handle(), 2, 0};
  const std::vector<int32_t> pairs = {0, 1};
  // a script is present too: the kernel must not ask for work-stealing batches
  const std::vector<std::vector<Batch>> script = {{{0, 3}}};
  TheHost().jobs().RunScripted(KindC(), log_.get(), &header, script, pairs);
  // The pair [0, 1) covers only sorted position 0, the root, which is user index 2. Following the
  // script instead would log three indices.
  EXPECT_EQ(Indices(), (std::vector<int32_t>{2}));
}

REREZ_INSTANTIATE_PER_BUILD(JobKinds);
REREZ_INSTANTIATE_PER_BUILD(TransformKinds);

}  // namespace
}  // namespace rerez::test
