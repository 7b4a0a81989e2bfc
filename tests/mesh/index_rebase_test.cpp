// index_rebase_test.cpp: the three index rebasing jobs (and the second 16-bit entry), exactly, per build.
#include <random>
#include <string>
#include <vector>

#include "host/mesh_jobs.h"
#include "tests/mesh/mesh_arena.h"
#include "tests/ref/mesh_reference.h"
#include "tests/support/rerez_test.h"

namespace rerez::test {
namespace {

using host::Batch;

// Checks the rebasing kernels, which add a base vertex to each index, by comparing raw bytes. A
// case description becomes a job laid over a byte arena, the kernel runs on it, and the reference
// replays the same batches on a copy of the arena taken beforehand. Comparing whole arenas means a
// stray write into a gap fails just as a wrong index does. The snapshot has to precede the run,
// because the expected bytes are built from it. The helpers are templates over a family, which
// ties a job struct to its source and destination index types.
template <class JobType, class SourceType, class DestType>
struct Family {
  using Job = JobType;
  using Source = SourceType;
  using Dest = DestType;
};
using Rebase16 = Family<IndexRebase16Job, uint16_t, uint16_t>;
using Rebase16To32 = Family<IndexRebase16To32Job, uint16_t, uint32_t>;
using Rebase32 = Family<IndexRebase32Job, uint32_t, uint32_t>;

// kSameBase: the destination starts where the source does, each at its own stride
enum class Placement { kSeparate, kInPlace, kOneElementAhead, kSameBase };

// The case list fills this positionally, so the order of the fields matters.
struct RebaseCase {
  std::string name;
  int32_t count;
  int32_t sourceGap = 0;       // bytes between source elements
  int32_t destinationGap = 0;  // bytes between destination elements
  bool backwards = false;      // negative strides
  Placement placement = Placement::kSeparate;
  int32_t batchSize = 0;  // 0: the count
  // The fixture narrows this to the type of the job's own field; 0x10005 would become 5 in a
  // 16-bit one.
  uint32_t baseVertex = 0x1234;
  int32_t destinationShift = 0;  // bytes added to a separate destination's address
};

// a job over an arena whose source holds values near both ends of the source range
template <class F>
struct Fixture {
  using Source = typename F::Source;
  using Dest = typename F::Dest;
  Arena arena;
  typename F::Job job{};

  Fixture(const RebaseCase& c) {
    const int32_t sign = c.backwards ? -1 : 1;
    // The stride is the element size plus the gap: 16-bit indices with a gap of 2 step by 4 bytes,
    // or by -2 with no gap and backwards set.
    const int32_t sourceStride = sign * static_cast<int32_t>(sizeof(Source) + c.sourceGap);
    const int32_t destinationStride = sign * static_cast<int32_t>(sizeof(Dest) + c.destinationGap);
    // one spare element so that a destination one element ahead stays inside the region
    const int64_t source = c.placement == Placement::kSameBase
                               ? arena.Reserve(c.count + 1, destinationStride, sizeof(Dest))
                               : arena.Reserve(c.count + 1, sourceStride, sizeof(Source));
    // Stays as it is for kInPlace and kSameBase. In the latter the region was reserved at the
    // destination's stride, which also covers the narrower source elements.
    int64_t destination = source;
    if (c.placement == Placement::kSeparate) {
      // The shift is added to the element size as well, so that the last element, once moved,
      // still ends inside the region.
      destination = arena.Reserve(c.count, destinationStride, sizeof(Dest) + c.destinationShift) + c.destinationShift;
    }
    // Each store now lands on the next source index, so a kernel that loads several indices before
    // storing gives other bytes than one going index by index.
    if (c.placement == Placement::kOneElementAhead) destination = source + sourceStride;
    job.baseVertex = static_cast<decltype(job.baseVertex)>(c.baseVertex);
    job.source = StridedView{arena.At(source), sourceStride, c.count};
    job.destination = StridedView{arena.At(destination), destinationStride, c.count};
    // Seeding with the count gives a case the same input in every build and on every run.
    std::mt19937 random(static_cast<uint32_t>(c.count));
    const Source edges[] = {Source(~Source{0}), Source(~Source{0} - 1), 0, 1};
    for (int32_t i = 0; i < c.count; ++i) {
      // Every third index is an edge value: i = 0, 3, 6 and 9 take the four in turn and 12 starts
      // over. For 16 bits they are 65535, 65534, 0 and 1.
      const Source value = i % 3 == 0 ? edges[(i / 3) % 4] : static_cast<Source>(random());
      std::memcpy(arena.At(source + int64_t{i} * sourceStride), &value, sizeof value);
    }
  }

  // Replays the batches on a copy, with both views moved to the same offsets there. Strides and
  // lengths stay as they were, so any overlap between source and destination is kept.
  std::vector<unsigned char> Expected(const std::vector<unsigned char>& before, const std::vector<Batch>& batches) {
    Arena copy;
    // Has to come before the views are moved, since assigning the bytes may reallocate the copy's
    // storage.
    copy.bytes() = before;
    typename F::Job moved = job;
    moved.source.base = Arena::Rebase(moved.source.base, arena, copy);
    moved.destination.base = Arena::Rebase(moved.destination.base, arena, copy);
    for (const Batch& b : batches) ref::RebaseIndices(moved, b.begin, b.end);
    return copy.bytes();
  }
};

// The overlapping placements depend on the widths: in place and one element ahead need equal ones,
// while a shared start at two strides is for widening.
std::vector<RebaseCase> RebaseCases(bool sameWidth) {
  std::vector<RebaseCase> cases;
  // sizes around the register widths: 4 and 8 indices of 32 bits, 8 and 16 of 16 bits
  const uint32_t bases[] = {0x1234u, 1u, 0xFFFFFFFFu, 0u, 0x10005u};
  int b = 0;
  for (int32_t count : {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 1000}) {
    RebaseCase c{"contiguous, " + std::to_string(count) + " indices", count};
    // The five bases take turns: counts 0, 1, 3, 4 and 5 use one each, and 7 begins again with
    // 0x1234.
    c.baseVertex = bases[b++ % 5];
    cases.push_back(c);
  }
  // Batches of 7 start at indices such as 7 and 14, which are no multiple of a register's width.
  cases.push_back({"contiguous, batches of 7", 1000, 0, 0, false, Placement::kSeparate, 7});
  cases.push_back({"contiguous, batches of 100", 1000, 0, 0, false, Placement::kSeparate, 100, 0xFFFFFFFFu});
  for (int32_t shift : {1, 2, 6, 12}) {
    RebaseCase c{"contiguous destination moved by " + std::to_string(shift) + " bytes", 100};
    c.destinationShift = shift;
    cases.push_back(c);
  }
  cases.push_back({"strided source", 100, 2});
  cases.push_back({"strided destination", 100, 0, 2});
  // A gap of 3 gives a stride of 5 or 7 bytes, so every second index lies an odd distance from the
  // first.
  cases.push_back({"destination at odd addresses", 100, 0, 3, false, Placement::kSeparate, 0, 1});
  cases.push_back({"negative strides", 100, 0, 0, true});
  if (sameWidth) {
    cases.push_back({"destination one element ahead of the source", 100, 0, 0, false, Placement::kOneElementAhead});
    cases.push_back({"in place", 100, 0, 0, false, Placement::kInPlace, 9, 0xFFFFu});
    cases.push_back({"in place, strided", 100, 4, 4, false, Placement::kInPlace});
  } else {
    // each wide element lands on sources yet to be read, which must be read as then stored
    cases.push_back({"widening over its own source", 100, 0, 0, false, Placement::kSameBase});
  }
  return cases;
}

template <class F>
void ExpectCasesMatch(rerez_JobKernel kernel) {
  for (const RebaseCase& c : RebaseCases(sizeof(typename F::Source) == sizeof(typename F::Dest))) {
    SCOPED_TRACE(c.name);
    Fixture<F> f(c);
    const std::vector<unsigned char> before = f.arena.bytes();
    // With no indices the batch size would be 0; the maximum keeps it at 1.
    host::RunIndexRebase(TheHost().jobs(), kernel, f.job, c.count, c.batchSize > 0 ? c.batchSize : std::max(c.count, 1));
    EXPECT_EQ(f.arena.bytes(), f.Expected(before, {{0, c.count}}));
  }
}

// destination values of one contiguous run of the kernel; every value is repeated so that it
// passes through the register and the single-index forms
template <class F>
std::vector<typename F::Dest> Rebased(rerez_JobKernel kernel, const std::vector<typename F::Source>& values,
                                      uint32_t baseVertex) {
  // 37 is no multiple of 4, 8 or 16, so single indices are left over at each of those widths. It
  // is also the batch size below, which gives each value a batch of its own.
  constexpr int32_t kRepeats = 37;
  std::vector<typename F::Source> source;
  for (auto v : values) source.insert(source.end(), kRepeats, v);
  std::vector<typename F::Dest> destination(source.size());
  const int32_t count = static_cast<int32_t>(source.size());
  typename F::Job job{};
  job.baseVertex = static_cast<decltype(job.baseVertex)>(baseVertex);
  job.source = StridedView{source.data(), sizeof(typename F::Source), count};
  job.destination = StridedView{destination.data(), sizeof(typename F::Dest), count};
  host::RunIndexRebase(TheHost().jobs(), kernel, job, count, kRepeats);
  std::vector<typename F::Dest> firsts;
  for (size_t i = 0; i < destination.size(); i += kRepeats) {
    // The copies of a value must agree before the first can stand for them all.
    for (size_t k = i; k < i + kRepeats; ++k) EXPECT_EQ(destination[k], destination[i]) << "index " << k;
    firsts.push_back(destination[i]);
  }
  return firsts;
}

template <class F>
void ExpectEmptyAndInvertedBatchesWriteNothing(rerez_JobKernel kernel) {
  Fixture<F> f(RebaseCase{"scripted", 64});
  const std::vector<unsigned char> before = f.arena.bytes();
  // Ends are exclusive. Only {1, 20} and {33, 64} hold indices, so the reference replays just
  // those two.
  const std::vector<std::vector<Batch>> script = {{{5, 5}, {40, 3}, {1, 20}}, {{64, 0}, {33, 64}}};
  TheHost().jobs().RunScripted(kernel, &f.job, nullptr, script);
  EXPECT_EQ(f.arena.bytes(), f.Expected(before, {{1, 20}, {33, 64}}));
}

template <class F>
void ExpectShortViewsRefused(rerez_JobKernel kernel) {
  for (const char* field : {"source", "destination"}) {
    SCOPED_TRACE(field);
    // A new fixture for each field leaves the other view at its full 20 elements, so the message
    // can only name the shortened one.
    Fixture<F> f(RebaseCase{"short", 20});
    (std::string(field) == "source" ? f.job.source : f.job.destination).length = 19;
    const std::vector<unsigned char> before = f.arena.bytes();
    try {
      host::RunIndexRebase(TheHost().jobs(), kernel, f.job, 20, 20);
      ADD_FAILURE() << "no HostError";
    } catch (const host::HostError& e) {
      EXPECT_NE(std::string(e.what()).find(std::string(field) + " holds 19 elements but 20"), std::string::npos)
          << e.what();
    }
    // The refusal must come before anything is written.
    EXPECT_EQ(f.arena.bytes(), before);
  }
}

// Fetches the kernels of the build under test. The two 16-bit entries take the same job struct and
// so go through the same checks.
class IndexRebase : public PerBuild {
 protected:
  rerez_JobKernel Rebase16Kernel() const { return Fn<host::entries::IndexRebase16Job>(); }
  rerez_JobKernel Rebase16SecondKernel() const { return Fn<host::entries::IndexRebase16JobSecond>(); }
  rerez_JobKernel Rebase16To32Kernel() const { return Fn<host::entries::IndexRebase16To32Job>(); }
  rerez_JobKernel Rebase32Kernel() const { return Fn<host::entries::IndexRebase32Job>(); }
};

TEST_P(IndexRebase, SixteenBitsMatchTheReference) {
  ExpectCasesMatch<Rebase16>(Rebase16Kernel());
  ExpectCasesMatch<Rebase16>(Rebase16SecondKernel());
}
TEST_P(IndexRebase, WideningMatchesTheReference) { ExpectCasesMatch<Rebase16To32>(Rebase16To32Kernel()); }
TEST_P(IndexRebase, ThirtyTwoBitsMatchTheReference) { ExpectCasesMatch<Rebase32>(Rebase32Kernel()); }

TEST_P(IndexRebase, SumsWrapAtTheDestinationWidth) {
  for (rerez_JobKernel kernel : {Rebase16Kernel(), Rebase16SecondKernel()}) {
    EXPECT_EQ(Rebased<Rebase16>(kernel, {65535, 65534, 0}, 1), (std::vector<uint16_t>{0, 65535, 1}));
    // 40000 + 65535 = 105535, less 65536 is 39999.
    EXPECT_EQ(Rebased<Rebase16>(kernel, {1, 0, 40000}, 65535), (std::vector<uint16_t>{0, 65535, 39999}));
  }
  // The sum is formed in 32 bits: 65535 + 1 gives 65536 here, where the 16-bit job gives 0.
  EXPECT_EQ(Rebased<Rebase16To32>(Rebase16To32Kernel(), {65535, 0}, 1), (std::vector<uint32_t>{65536, 1}));
  EXPECT_EQ(Rebased<Rebase16To32>(Rebase16To32Kernel(), {65535, 7}, 0), (std::vector<uint32_t>{65535, 7}));
  // A base of 4294967295 acts as -1, so 65535 becomes 65534 and 0 wraps to the top.
  EXPECT_EQ(Rebased<Rebase16To32>(Rebase16To32Kernel(), {1, 0, 65535}, 4294967295u),
            (std::vector<uint32_t>{0, 4294967295u, 65534}));
  EXPECT_EQ(Rebased<Rebase32>(Rebase32Kernel(), {4294967295u, 4294967294u, 0}, 1),
            (std::vector<uint32_t>{0, 4294967295u, 1}));
  EXPECT_EQ(Rebased<Rebase32>(Rebase32Kernel(), {2147483648u, 5}, 2147483648u),
            (std::vector<uint32_t>{0, 2147483653u}));
}

TEST_P(IndexRebase, EmptyAndInvertedBatchesWriteNothing) {
  ExpectEmptyAndInvertedBatchesWriteNothing<Rebase16>(Rebase16Kernel());
  ExpectEmptyAndInvertedBatchesWriteNothing<Rebase16>(Rebase16SecondKernel());
  ExpectEmptyAndInvertedBatchesWriteNothing<Rebase16To32>(Rebase16To32Kernel());
  ExpectEmptyAndInvertedBatchesWriteNothing<Rebase32>(Rebase32Kernel());
}

TEST_P(IndexRebase, HostRefusesViewsShorterThanTheCount) {
  ExpectShortViewsRefused<Rebase16>(Rebase16Kernel());
  ExpectShortViewsRefused<Rebase16To32>(Rebase16To32Kernel());
  ExpectShortViewsRefused<Rebase32>(Rebase32Kernel());
}

// Source and destination are separate here, so batches share no bytes and may finish in any order.
// 5003 indices make 78 batches of 64 and a last one of 11.
TEST_P(IndexRebase, EightWorkersRebaseEveryIndexOnce) {
  host::JobSystem workers(8);
  Fixture<Rebase16To32> f(RebaseCase{"workers", 5003});
  const std::vector<unsigned char> before = f.arena.bytes();
  host::RunIndexRebase(workers, Rebase16To32Kernel(), f.job, 5003, 64);
  EXPECT_EQ(f.arena.bytes(), f.Expected(before, {{0, 5003}}));
}

REREZ_INSTANTIATE_PER_BUILD(IndexRebase);

}  // namespace
}  // namespace rerez::test
