// temp_allocator.cpp: per-thread bump arenas, and the tracking mode for tests.
#include "host/temp_allocator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "host/host_error.h"

namespace rerez::host {
namespace {

constexpr int32_t kTempLabel = 2;
constexpr size_t kChunkBytes = size_t{1} << 20;

// One thread's arena: chunks of at least 1 MiB, bumped, all reset when the live count drops to 0.
// Blocks carry a small header naming their arena, so a free from the wrong thread is caught.
class Arena {
 public:
  ~Arena() {
    for (Chunk& chunk : chunks_) std::free(chunk.memory);
  }

  void* Allocate(size_t size, size_t alignment) {
    if (alignment < alignof(Header)) alignment = alignof(Header);
    for (;;) {
      if (current_ < chunks_.size()) {
        Chunk& chunk = chunks_[current_];
        const uintptr_t base = reinterpret_cast<uintptr_t>(chunk.memory);
        uintptr_t block = base + chunk.used + sizeof(Header);
        block = (block + alignment - 1) & ~(uintptr_t{alignment} - 1);
        if (block + size <= base + chunk.size) {
          chunk.used = block + size - base;
          reinterpret_cast<Header*>(block)[-1] = Header{this, size};
          ++live_;
          return reinterpret_cast<void*>(block);
        }
        ++current_;
        continue;
      }
      const size_t need = size + alignment + sizeof(Header);
      const size_t bytes = need > kChunkBytes ? need : kChunkBytes;
      void* memory = std::malloc(bytes);
      if (memory == nullptr) throw HostError("temporary allocator: out of memory for " + std::to_string(size) + " bytes");
      chunks_.push_back(Chunk{memory, bytes, 0});
      current_ = chunks_.size() - 1;
    }
  }

  void Free(void* memory) {
    Header& header = reinterpret_cast<Header*>(memory)[-1];
    if (header.arena != this)
      throw HostError("FreeTracked: the block was not allocated on this thread's temporary arena");
    header.arena = nullptr;  // a second free of the same block is caught above
    if (--live_ == 0) {
      for (Chunk& chunk : chunks_) chunk.used = 0;
      current_ = 0;
    }
  }

 private:
  struct alignas(16) Header {
    Arena* arena;
    size_t size;
  };
  struct Chunk {
    void* memory;
    size_t size;
    size_t used;
  };
  std::vector<Chunk> chunks_;
  size_t current_ = 0;
  int64_t live_ = 0;
};

Arena& ThisThreadsArena() {
  thread_local Arena arena;
  return arena;
}

// tracking state, shared by all threads
struct Tracker {
  std::mutex mutex;
  std::map<const void*, std::pair<int64_t, void*>> live;  // block -> (size, malloc'ed base)
  TempStats stats;
  std::vector<TempEvent> events;

  void Error(std::string what) {
    std::fprintf(stderr, "rerez host: %s\n", what.c_str());
    stats.errors.push_back(std::move(what));
  }
};

Tracker& TheTracker() {
  static Tracker tracker;
  return tracker;
}

}  // namespace

TempAllocator& TempAllocator::Instance() {
  static TempAllocator allocator;
  return allocator;
}

void* TempAllocator::Allocate(int64_t size, int32_t alignment, int32_t allocatorLabel) {
  if (size < 0) throw HostError("MallocTracked: negative size " + std::to_string(size));
  if (alignment <= 0 || (alignment & (alignment - 1)) != 0)
    throw HostError("MallocTracked: alignment " + std::to_string(alignment) + " is not a power of two");
  if (!tracking_) {
    if (allocatorLabel != kTempLabel)
      throw HostError("MallocTracked: allocator label " + std::to_string(allocatorLabel) + " is not the temporary allocator (2)");
    return ThisThreadsArena().Allocate(static_cast<size_t>(size), static_cast<size_t>(alignment));
  }
  Tracker& t = TheTracker();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (allocatorLabel != kTempLabel)
    t.Error("MallocTracked with allocator label " + std::to_string(allocatorLabel) + " instead of 2");
  const size_t align = static_cast<size_t>(alignment) < 16 ? 16 : static_cast<size_t>(alignment);
  void* base = std::malloc(static_cast<size_t>(size) + align);
  if (base == nullptr) throw HostError("MallocTracked: out of memory for " + std::to_string(size) + " bytes");
  // the block ends exactly at the end of the malloc'ed memory, so an overrun is visible
  const uintptr_t end = reinterpret_cast<uintptr_t>(base) + static_cast<size_t>(size) + align;
  uintptr_t block = (end - static_cast<size_t>(size)) & ~(uintptr_t{static_cast<uintptr_t>(alignment)} - 1);
  void* memory = reinterpret_cast<void*>(block);
  std::memset(memory, 0xCD, static_cast<size_t>(size));
  t.live[memory] = {size, base};
  ++t.stats.liveBlocks;
  ++t.stats.allocations;
  t.stats.liveBytes += size;
  if (t.stats.liveBytes > t.stats.peakBytes) t.stats.peakBytes = t.stats.liveBytes;
  t.events.push_back(TempEvent{TempEvent::kAllocate, memory, size});
  return memory;
}

void TempAllocator::Free(void* memory, int32_t allocatorLabel) {
  if (!tracking_) {
    if (allocatorLabel != kTempLabel)
      throw HostError("FreeTracked: allocator label " + std::to_string(allocatorLabel) + " is not the temporary allocator (2)");
    if (memory == nullptr) throw HostError("FreeTracked: null pointer");
    ThisThreadsArena().Free(memory);
    return;
  }
  Tracker& t = TheTracker();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (allocatorLabel != kTempLabel)
    t.Error("FreeTracked with allocator label " + std::to_string(allocatorLabel) + " instead of 2");
  auto found = t.live.find(memory);
  if (found == t.live.end()) {
    t.Error("FreeTracked of a block that is not live (a double free or a foreign pointer)");
    return;
  }
  const int64_t size = found->second.first;
  std::free(found->second.second);
  t.live.erase(found);
  --t.stats.liveBlocks;
  ++t.stats.frees;
  t.stats.liveBytes -= size;
  t.events.push_back(TempEvent{TempEvent::kFree, memory, size});
}

void TempAllocator::SetTracking(bool on) {
  Tracker& t = TheTracker();
  std::lock_guard<std::mutex> lock(t.mutex);
  for (auto& block : t.live) std::free(block.second.second);
  t.live.clear();
  t.stats = TempStats{};
  t.events.clear();
  tracking_ = on;
}

TempStats TempAllocator::Stats() const {
  Tracker& t = TheTracker();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.stats;
}

std::vector<TempEvent> TempAllocator::Events() const {
  Tracker& t = TheTracker();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.events;
}

void* MallocTrackedService(int64_t size, int32_t alignment, int32_t allocatorLabel, int32_t) {
  return TempAllocator::Instance().Allocate(size, alignment, allocatorLabel);
}

void FreeTrackedService(void* memory, int32_t allocatorLabel) { TempAllocator::Instance().Free(memory, allocatorLabel); }

}  // namespace rerez::host
