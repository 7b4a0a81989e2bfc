// upper_checked.h: entries that check, on every call a test makes, that the kernel returned with
// the upper halves of the ymm registers clear.
//
// A kernel that leaves them in use makes every legacy-encoded SSE instruction the engine runs
// afterwards pay for merging them, and nothing in the results shows it. So the per-build fixture
// hands tests a small function in place of each entry that clears them, calls the entry and reads
// their state right after it returns; the function itself is compiled without AVX and so does
// not touch them.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <type_traits>

#include "host/entries.h"
#include "tests/support/upper_halves.h"

namespace rerez::test {

template <class Entry, host::Build kBuild, class Fn = typename Entry::Fn>
struct UpperChecked;

template <class Entry, host::Build kBuild, class Result, class... Args>
struct UpperChecked<Entry, kBuild, Result (*)(Args...)> {
  using Fn = Result (*)(Args...);
  static inline std::atomic<Fn> target{nullptr};

  static Result Call(Args... args) {
    ClearUpperHalves();
    if constexpr (std::is_void_v<Result>) {
      target.load(std::memory_order_relaxed)(args...);
      Check();
    } else {
      Result result = target.load(std::memory_order_relaxed)(args...);
      Check();
      return result;
    }
  }

  static void Check() {
    if (UpperHalvesInUse())
      ADD_FAILURE() << host::kEntries[Entry::number - 1].name << " (" << host::BuildName(kBuild)
                    << ") returned with the upper halves of the ymm registers in use";
  }

  static Fn Wrap(Fn fn) {
    if (!EntryCallsAreChecked()) return fn;
    target.store(fn, std::memory_order_relaxed);
    return &Call;
  }
};

// the entry, or one build's kernel, behind the check
template <class Entry>
typename Entry::Fn UpperCheckedFn(typename Entry::Fn fn, host::Build build) {
  switch (build) {
    case host::Build::Sse2:
      return UpperChecked<Entry, host::Build::Sse2>::Wrap(fn);
    case host::Build::Avx2:
      return UpperChecked<Entry, host::Build::Avx2>::Wrap(fn);
    case host::Build::Dispatch:
      break;
  }
  return UpperChecked<Entry, host::Build::Dispatch>::Wrap(fn);
}

}  // namespace rerez::test
