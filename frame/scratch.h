// scratch.h: scratch arrays from the host's temporary allocator, and the NativeArray disposal rule.
//
// Kernels allocate nothing else. Every array is released before the kernel that created it returns
// (or handed to the caller through an output view). CreateArray zero-fills what it creates; the
// ToOverwrite forms do not, and serve only where no element is read before it is written.
#pragma once

#include <string.h>

#include "frame/services.h"

namespace rerez::REREZ_BUILD_NS {

// Creates a zero-filled array of count elements of elementSize bytes with label 2. The size is
// formed in 64 bits; the allocator is relied on to succeed.
inline NativeArray CreateArray(int32_t count, int32_t elementSize) {
  const int64_t bytes = static_cast<int64_t>(count) * elementSize;
  void* buffer = MallocTracked()(bytes, 4, REREZ_ALLOCATOR_TEMP, 0);
  memset(buffer, 0, static_cast<size_t>(bytes));
  return NativeArray{buffer, count, REREZ_ALLOCATOR_TEMP};
}

inline NativeArray CreateFloats(int32_t count) { return CreateArray(count, static_cast<int32_t>(sizeof(float))); }

// The same host call as CreateArray (size, alignment, label), without the zero fill. Only for an
// array whose every element the caller writes before anything reads it, or that nothing reads at
// all, where the zeros could never be seen; each use says why that holds.
inline NativeArray CreateArrayToOverwrite(int32_t count, int32_t elementSize) {
  const int64_t bytes = static_cast<int64_t>(count) * elementSize;
  void* buffer = MallocTracked()(bytes, 4, REREZ_ALLOCATOR_TEMP, 0);
  return NativeArray{buffer, count, REREZ_ALLOCATOR_TEMP};
}

inline NativeArray CreateFloatsToOverwrite(int32_t count) {
  return CreateArrayToOverwrite(count, static_cast<int32_t>(sizeof(float)));
}

// A scratch block of bytes (label 2, alignment 4) without the zero fill, under the same rule as
// CreateArrayToOverwrite, for kernels that lay several arrays out in one block.
inline void* CreateScratchToOverwrite(int64_t bytes) {
  return MallocTracked()(bytes, 4, REREZ_ALLOCATOR_TEMP, 0);
}

template <class T>
inline T* ElementsOf(const NativeArray& array) {
  return static_cast<T*>(array.buffer);
}

// The NativeArray disposal rule: a null buffer is left alone; label 0 raises; a label above 1 is
// returned to the host; any other label (1, negative) only forgets the buffer.
inline void Dispose(NativeArray& array) {
  if (array.buffer == nullptr) return;
  if (array.allocatorLabel == REREZ_ALLOCATOR_INVALID)
    Raise(REREZ_EXCEPTION_INVALID_OPERATION, REREZ_MESSAGE_INVALID_ALLOCATOR);
  if (array.allocatorLabel > REREZ_ALLOCATOR_NONE) {
    FreeTracked()(array.buffer, array.allocatorLabel);
    array.allocatorLabel = REREZ_ALLOCATOR_INVALID;
  }
  array.buffer = nullptr;
}

// Releases a scratch buffer directly with label 2, skipping null, for kernels that own their
// scratch as plain pointers.
inline void FreeScratch(void* buffer) {
  if (buffer != nullptr) FreeTracked()(buffer, REREZ_ALLOCATOR_TEMP);
}

}  // namespace rerez::REREZ_BUILD_NS
