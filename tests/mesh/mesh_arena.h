// mesh_arena.h: one block of memory holding every view of a mesh job, for whole-block comparisons.
//
// A test reserves each view's region, fills the inputs, runs the kernel on the block and the
// reference on a copy, and compares every byte: outputs, the bytes between elements and the guard
// bytes around each region, which must still hold the fill pattern where nothing was written.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace rerez::test {

inline constexpr unsigned char kUntouched = 0xA5;

class Arena {
 public:
  static constexpr int64_t kGuard = 64;

  // room for elements 0 .. count - 1 at stride (negative strides grow downwards from the base);
  // returns the offset of element 0
  int64_t Reserve(int32_t count, int32_t stride, int32_t elementBytes) {
    const int64_t span = count > 0 ? int64_t{count - 1} * stride : 0;
    const int64_t low = span < 0 ? span : 0;
    const int64_t high = (span < 0 ? 0 : span) + elementBytes;
    const int64_t start = static_cast<int64_t>(bytes_.size()) + kGuard;
    bytes_.resize(static_cast<size_t>(start + (high - low) + kGuard), kUntouched);
    return start - low;
  }

  unsigned char* At(int64_t offset) { return bytes_.data() + offset; }
  std::vector<unsigned char>& bytes() { return bytes_; }

  // the same offset in another block of the same size
  template <class T>
  static T* Rebase(T* pointer, Arena& from, Arena& to) {
    if (pointer == nullptr) return nullptr;
    return reinterpret_cast<T*>(to.bytes_.data() + (reinterpret_cast<unsigned char*>(pointer) - from.bytes_.data()));
  }

 private:
  std::vector<unsigned char> bytes_;
};

// Float bit patterns a conversion would change: negative zero, quiet and signalling NaNs with
// payloads, infinities, denormals, then arbitrary bits.
inline void FillWithAwkwardBits(unsigned char* p, int64_t n, uint32_t seed) {
  static constexpr uint32_t kSpecial[] = {0x80000000u, 0x7FC00001u, 0x7F800001u, 0xFFBFFFFFu,
                                          0x7F800000u, 0xFF800000u, 0x00000001u, 0x807FFFFFu};
  std::mt19937 random(seed);
  for (int64_t i = 0; i + 4 <= n; i += 4) {
    const uint32_t r = static_cast<uint32_t>(random());
    const uint32_t word = (r & 3) == 0 ? kSpecial[(r >> 2) % 8] : r;
    std::memcpy(p + i, &word, 4);
  }
  for (int64_t i = n & ~int64_t{3}; i < n; ++i) p[i] = static_cast<unsigned char>(random());
}

}  // namespace rerez::test
