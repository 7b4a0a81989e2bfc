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
// Blocks carry a small header naming their arena, so a free from the wrong thread is caught. The
// common case (the block fits in the current chunk) is a few instructions: kernels such as the FFT
// take a thousand scratch arrays per call, as an engine's temp allocator expects.
class Arena {
 public:
  ~Arena() {
    for (Chunk& chunk : chunks_) std::free(chunk.memory);
  }

  // the common case: the block fits in the current chunk; null otherwise, with nothing changed
  [[gnu::always_inline]] void* TryAllocate(size_t size, size_t alignment) {
    if (alignment < alignof(Header)) alignment = alignof(Header);
    const uintptr_t block = (top_ + sizeof(Header) + alignment - 1) & ~(uintptr_t{alignment} - 1);
    if (block + size > end_ || block + size < block) return nullptr;
    top_ = block + size;
    reinterpret_cast<Header*>(block)[-1].arena = this;
    ++live_;
    return reinterpret_cast<void*>(block);
  }

  // the common case of a free: a live block of this arena that is not the last live one; false
  // otherwise, with nothing changed
  [[gnu::always_inline]] bool TryFree(void* memory) {
    Header& header = reinterpret_cast<Header*>(memory)[-1];
    if (header.arena != this || live_ == 1) return false;
    header.arena = nullptr;
    --live_;
    return true;
  }

  void* Allocate(size_t size, size_t alignment) {
    if (void* block = TryAllocate(size, alignment)) return block;
    return AllocateInNextChunk(size, alignment);
  }

  void Free(void* memory) {
    if (TryFree(memory)) return;
    Header& header = reinterpret_cast<Header*>(memory)[-1];
    if (header.arena != this)
      throw HostError("FreeTracked: the block is not live on this thread's temporary arena (freed twice, or "
                      "allocated on another thread)");
    // the last live block: the arena starts again at its first chunk
    header.arena = nullptr;
    live_ = 0;
    current_ = 0;
    top_ = reinterpret_cast<uintptr_t>(chunks_[0].memory);
    end_ = top_ + chunks_[0].size;
  }

 private:
  struct alignas(16) Header {
    Arena* arena;
    size_t unused;
  };
  struct Chunk {
    void* memory;
    size_t size;
  };

  [[gnu::noinline]] void* AllocateInNextChunk(size_t size, size_t alignment) {
    const size_t need = size + alignment + sizeof(Header);
    // the next chunk that can take the block, else a new one
    while (current_ + 1 < chunks_.size()) {
      ++current_;
      top_ = reinterpret_cast<uintptr_t>(chunks_[current_].memory);
      end_ = top_ + chunks_[current_].size;
      if (chunks_[current_].size >= need) return Allocate(size, alignment);
    }
    const size_t bytes = need > kChunkBytes ? need : kChunkBytes;
    void* memory = std::malloc(bytes);
    if (memory == nullptr) throw HostError("temporary allocator: out of memory for " + std::to_string(size) + " bytes");
    chunks_.push_back(Chunk{memory, bytes});
    current_ = chunks_.size() - 1;
    top_ = reinterpret_cast<uintptr_t>(memory);
    end_ = top_ + bytes;
    return Allocate(size, alignment);
  }

  uintptr_t top_ = 0;
  uintptr_t end_ = 0;
  int64_t live_ = 0;
  std::vector<Chunk> chunks_;
  size_t current_ = 0;
};

// A plain thread-local pointer in the initial-exec model (the host is linked into its program) is
// one load to reach; the owner that frees the arena when the thread ends is touched once per thread.
__attribute__((tls_model("initial-exec"))) thread_local Arena* tArena = nullptr;

// the one tracking switch, read on every call; it changes only while no block is live
bool gTracking = false;

Arena& ThisThreadsArena() {
  if (tArena == nullptr) {
    thread_local std::unique_ptr<Arena> owner = std::make_unique<Arena>();
    tArena = owner.get();
  }
  return *tArena;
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
  if (!gTracking) {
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
  if (!gTracking) {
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
  gTracking = on;
}

bool TempAllocator::tracking() const { return gTracking; }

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

// The services as the library calls them: the arena's common case inline, without a stack frame;
// everything else (first use on a thread, a new chunk, tracking, misuse) in one out-of-line call
// that the fast path reaches by a tail jump.
namespace {

[[gnu::noinline]] void* AllocateSlowly(int64_t size, int32_t alignment, int32_t allocatorLabel) {
  return TempAllocator::Instance().Allocate(size, alignment, allocatorLabel);
}

[[gnu::noinline]] void FreeSlowly(void* memory, int32_t allocatorLabel) {
  TempAllocator::Instance().Free(memory, allocatorLabel);
}

}  // namespace

void* MallocTrackedService(int64_t size, int32_t alignment, int32_t allocatorLabel, int32_t) {
  Arena* arena = tArena;
  if (arena != nullptr && !gTracking && allocatorLabel == kTempLabel && size >= 0 && alignment > 0 &&
      (alignment & (alignment - 1)) == 0) {
    void* block = arena->TryAllocate(static_cast<size_t>(size), static_cast<size_t>(alignment));
    if (block != nullptr) return block;
  }
  return AllocateSlowly(size, alignment, allocatorLabel);
}

void FreeTrackedService(void* memory, int32_t allocatorLabel) {
  Arena* arena = tArena;
  if (arena != nullptr && !gTracking && allocatorLabel == kTempLabel && memory != nullptr &&
      arena->TryFree(memory))
    return;
  FreeSlowly(memory, allocatorLabel);
}

}  // namespace rerez::host
