// index_rebase_job.cpp: the index rebasing jobs, 16 to 16, 16 to 32 and 32 to 32 bits.
//
// destination[i] = source[i] + baseVertex in unsigned arithmetic, wrapping at the destination's
// width. Contiguous views (stride = element width) take the vector route: one generic body over a
// full register of indices, then over single indices for the remainder. Any other strides, and
// views that overlap without being the same elements, take the plain strided loop, which reads
// every element just before writing it in ascending order.
#include <string.h>

#include "frame/job_kinds.h"
#include "frame/kernels.h"
#include "frame/simd_ints.h"
#include "frame/strided_view.h"

namespace rerez::REREZ_BUILD_NS {
namespace {

// a register of unsigned indices of one width (simd_ints.h), and a single index of that width
struct U16One {
  static constexpr int32_t kLanes = 1;
  uint16_t v;
};
struct U32One {
  static constexpr int32_t kLanes = 1;
  uint32_t v;
};

// the register and single forms of the destination's element type
template <class T>
struct IndexLanes;
template <>
struct IndexLanes<uint16_t> {
  using Wide = Index16;
  using Single = U16One;
};
template <>
struct IndexLanes<uint32_t> {
  using Wide = Index32;
  using Single = U32One;
};

// body(Wide{}, i) for each full register of indices from 0, then body(Single{}, i) for the rest
template <class Wide, class Single, class Body>
inline void ForIndexLanes(int32_t count, Body&& body) {
  int32_t i = 0;
#pragma GCC unroll 4
  for (; count - i >= Wide::kLanes; i += Wide::kLanes) body(Wide{}, i);
  for (; i < count; i += Single::kLanes) body(Single{}, i);
}

// single elements go through memcpy: strided views may place them at any byte address
template <class T>
inline T LoadElement(const T* p) {
  T value;
  memcpy(&value, p, sizeof value);
  return value;
}
inline U16One LoadIndices(const uint16_t* p, U16One) { return U16One{LoadElement(p)}; }
inline U32One LoadIndices(const uint32_t* p, U32One) { return U32One{LoadElement(p)}; }
// zero-extends: one 16-bit index per 32-bit lane
inline U32One LoadWidened(const uint16_t* p, U32One) { return U32One{LoadElement(p)}; }
inline void Store(uint16_t* p, U16One a) { memcpy(p, &a.v, sizeof a.v); }
inline void Store(uint32_t* p, U32One a) { memcpy(p, &a.v, sizeof a.v); }
inline U16One Add(U16One a, uint16_t b) { return U16One{static_cast<uint16_t>(a.v + b)}; }
inline U32One Add(U32One a, uint32_t b) { return U32One{a.v + b}; }


// one destination element (or register of them) from the source at the same index
template <class Source, class Dest, class V>
inline void RebaseLanes(const Source* source, Dest* destination, Dest baseVertex, V lanes) {
  if constexpr (sizeof(Source) == sizeof(Dest)) {
    Store(destination, Add(LoadIndices(source, lanes), baseVertex));
  } else {
    Store(destination, Add(LoadWidened(source, lanes), baseVertex));
  }
}

template <class Source, class Dest>
void RebaseBatch(Dest baseVertex, StridedView source, StridedView destination, int32_t begin, int32_t end) {
  using Wide = typename IndexLanes<Dest>::Wide;
  using Single = typename IndexLanes<Dest>::Single;
  const Source* from = ElementAt<const Source>(source, begin);
  Dest* to = ElementAt<Dest>(destination, begin);
  const uintptr_t fromLow = reinterpret_cast<uintptr_t>(from);
  const uintptr_t toLow = reinterpret_cast<uintptr_t>(to);
  const uintptr_t count = static_cast<uintptr_t>(end - begin);
  // in place is fine element by element; any other overlap keeps the strided loop's order
  const bool separate = fromLow + count * sizeof(Source) <= toLow || toLow + count * sizeof(Dest) <= fromLow ||
                        (fromLow == toLow && sizeof(Source) == sizeof(Dest));
  if (source.stride == sizeof(Source) && destination.stride == sizeof(Dest) && separate) {
    ForIndexLanes<Wide, Single>(end - begin,
                                [&](auto lanes, int32_t i) { RebaseLanes(from + i, to + i, baseVertex, lanes); });
    return;
  }
  for (int32_t i = begin; i < end; ++i) {
    RebaseLanes(ElementAt<const Source>(source, i), ElementAt<Dest>(destination, i), baseVertex, Single{});
  }
}

template <class Job, class Source, class Dest>
void RunRebase(void* jobData, void* ranges, int32_t jobIndex) {
  const Job& job = *static_cast<const Job*>(jobData);
  ForEachBatch(ranges, jobIndex, [&](int32_t begin, int32_t end) {
    // the record's fields, copied once per batch: the stores below may alias anything
    RebaseBatch<Source, Dest>(job.baseVertex, job.source, job.destination, begin, end);
  });
}

}  // namespace

void RunIndexRebase16Job(void* jobData, void*, void*, void* ranges, int32_t jobIndex) {
  RunRebase<IndexRebase16Job, uint16_t, uint16_t>(jobData, ranges, jobIndex);
}

void RunIndexRebase16To32Job(void* jobData, void*, void*, void* ranges, int32_t jobIndex) {
  RunRebase<IndexRebase16To32Job, uint16_t, uint32_t>(jobData, ranges, jobIndex);
}

void RunIndexRebase32Job(void* jobData, void*, void*, void* ranges, int32_t jobIndex) {
  RunRebase<IndexRebase32Job, uint32_t, uint32_t>(jobData, ranges, jobIndex);
}

}  // namespace rerez::REREZ_BUILD_NS
