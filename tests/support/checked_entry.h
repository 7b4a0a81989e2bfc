// checked_entry.h: entries that check, on every call a test makes, what a kernel must leave as it
// found it and no result shows: the upper halves of the ymm registers clear, and the MXCSR's
// controls (rounding, flush-to-zero, denormals-are-zero, exception masks) unchanged.
//
// With the upper halves in use, every legacy-encoded SSE instruction the engine runs afterwards
// pays for merging them; a changed control changes every float operation the engine's thread does
// next. So the per-build fixture hands tests a small function in place of each entry that clears
// the upper halves, reads the MXCSR, calls the entry and reads both right after it returns; the
// function itself is compiled without AVX and so does not touch the upper halves.
#pragma once

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <atomic>
#include <string>
#include <type_traits>

#include "host/entries.h"
#include "tests/support/upper_halves.h"

namespace rerez::test {

template <class Entry, host::Build kBuild, class Fn = typename Entry::Fn>
struct CheckedEntry;

template <class Entry, host::Build kBuild, class Result, class... Args>
struct CheckedEntry<Entry, kBuild, Result (*)(Args...)> {
  using Fn = Result (*)(Args...);
  static inline std::atomic<Fn> target{nullptr};
  // the MXCSR's control bits; bits 0 to 5 are sticky exception flags that any arithmetic may set
  static constexpr unsigned kControls = 0xffc0;
  // the one entry that sets the controls on purpose
  static constexpr bool kKeepsControls = !std::is_same_v<Entry, host::entries::WriteMxcsr>;

  static Result Call(Args... args) {
    const unsigned controls = _mm_getcsr() & kControls;
    ClearUpperHalves();
    if constexpr (std::is_void_v<Result>) {
      target.load(std::memory_order_relaxed)(args...);
      Check(controls);
    } else {
      Result result = target.load(std::memory_order_relaxed)(args...);
      Check(controls);
      return result;
    }
  }

  static void Check(unsigned controls) {
    if (UpperHalvesHeldToClear() && UpperHalvesInUse())
      ADD_FAILURE() << Name() << " returned with the upper halves of the ymm registers in use";
    const unsigned after = _mm_getcsr() & kControls;
    if (kKeepsControls && after != controls)
      ADD_FAILURE() << Name() << " changed the MXCSR's controls from 0x" << std::hex << controls << " to 0x" << after;
  }

  static std::string Name() {
    return std::string(host::kEntries[Entry::number - 1].name) + " (" + host::BuildName(kBuild) + ")";
  }

  static Fn Wrap(Fn fn) {
    target.store(fn, std::memory_order_relaxed);
    return &Call;
  }
};

// the entry, or one build's kernel, behind the checks
template <class Entry>
typename Entry::Fn CheckedEntryFn(typename Entry::Fn fn, host::Build build) {
  switch (build) {
    case host::Build::Sse2:
      return CheckedEntry<Entry, host::Build::Sse2>::Wrap(fn);
    case host::Build::Avx2:
      return CheckedEntry<Entry, host::Build::Avx2>::Wrap(fn);
    case host::Build::Dispatch:
      break;
  }
  return CheckedEntry<Entry, host::Build::Dispatch>::Wrap(fn);
}

}  // namespace rerez::test
