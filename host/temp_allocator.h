// temp_allocator.h: the engine's temporary allocator, label 2: MallocTracked and FreeTracked.
//
// Fast mode is what an engine has: a bump arena per thread, reset whenever the thread's last live
// block is freed. Tracking mode is for tests: every block comes from malloc (so AddressSanitizer
// sees overruns) and is poisoned with 0xCD, and the allocator keeps live blocks, counts, peak bytes
// and the order of events, and records misuse (a wrong label, a double free, an unknown pointer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rerez::host {

struct TempEvent {
  enum Kind { kAllocate, kFree } kind;
  const void* address;
  int64_t size;  // bytes asked for (allocations), bytes of the freed block (frees)
};

struct TempStats {
  int64_t liveBlocks = 0;
  int64_t liveBytes = 0;
  int64_t peakBytes = 0;
  int64_t allocations = 0;
  int64_t frees = 0;
  std::vector<std::string> errors;  // misuse, in the order found
};

class TempAllocator {
 public:
  static TempAllocator& Instance();

  void* Allocate(int64_t size, int32_t alignment, int32_t allocatorLabel);
  void Free(void* memory, int32_t allocatorLabel);

  // Turns tracking on (from a clean slate) or off. Switch only while no block is live.
  void SetTracking(bool on);
  bool tracking() const;
  TempStats Stats() const;
  std::vector<TempEvent> Events() const;

 private:
  TempAllocator() = default;
};

// the services as the library calls them
void* MallocTrackedService(int64_t size, int32_t alignment, int32_t allocatorLabel, int32_t callstacksToSkip);
void FreeTrackedService(void* memory, int32_t allocatorLabel);

}  // namespace rerez::host
