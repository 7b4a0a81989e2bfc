// cpu_level_test.cpp: the level table, fed with processors we do not have.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "frame/cpu_level.h"

namespace rerez {
namespace {

// Feeds hand-made register values to CpuFeatureLevel and checks the level it returns, then does so
// once with the registers of the running processor. Most cases start from the full set in Haswell
// and take something away from a copy, so each shows what one missing feature costs.
constexpr uint32_t Bit(int n) { return 1u << n; }

// leaf 1 ECX bits
constexpr uint32_t kSse3 = Bit(0), kSsse3 = Bit(9), kFma = Bit(12), kSse41 = Bit(19), kSse42 = Bit(20),
                   kPopcnt = Bit(23), kOsxsave = Bit(27), kAvx = Bit(28), kF16c = Bit(29);
// Bit numbers mean something only within their register, so a mask must go to the With parameter
// of that same register.
constexpr uint32_t kSse2 = Bit(26);  // leaf 1 EDX
constexpr uint32_t kAvx2 = Bit(5);   // leaf 7 EBX
constexpr uint64_t kXcr0 = 0x7;      // x87, SSE and AVX state

// a processor with every feature of level 6 (and SSSE3), enabled by the operating system
CpuRegisters Haswell() {
  CpuRegisters r;
  // Leaf 7 counts only if this is at least 7: the case with 6 keeps the AVX2 bit set, yet expects
  // level 5.
  r.highestBasicLeaf = 13;
  r.leaf1Ecx = kSse3 | kSsse3 | kFma | kSse41 | kSse42 | kPopcnt | kOsxsave | kAvx | kF16c;
  r.leaf1Edx = kSse2;
  r.leaf7Ebx = kAvx2;
  r.xcr0 = kXcr0;
  return r;
}

struct LevelCase {
  const char* processor;
  CpuRegisters registers;
  int level;
};

// Works on a copy. A zero mask clears nothing, so With(Haswell(), 0, 0, kAvx2) changes leaf 7
// alone.
CpuRegisters With(CpuRegisters r, uint32_t clearEcx, uint32_t clearEdx = 0, uint32_t clearLeaf7 = 0,
                  uint64_t clearXcr0 = 0) {
  r.leaf1Ecx &= ~clearEcx;
  r.leaf1Edx &= ~clearEdx;
  r.leaf7Ebx &= ~clearLeaf7;
  r.xcr0 &= ~clearXcr0;
  return r;
}

// Leaves the feature bits set, so these cases show that bits of leaves above the highest one are
// ignored.
CpuRegisters WithHighestLeaf(CpuRegisters r, uint32_t leaf) {
  r.highestBasicLeaf = leaf;
  return r;
}

class CpuLevel : public ::testing::TestWithParam<LevelCase> {};

TEST_P(CpuLevel, FollowsTheLevelTable) { EXPECT_EQ(CpuFeatureLevel(GetParam().registers), GetParam().level); }

// Levels build on each other: without SSE3 the result is 1, although the AVX2 and FMA bits are
// still set.
INSTANTIATE_TEST_SUITE_P(
    Processors, CpuLevel,
    ::testing::Values(
        LevelCase{"all level-6 features", Haswell(), 6},
        LevelCase{"level 6 without SSSE3 still runs AVX2", With(Haswell(), kSsse3), 6},
        LevelCase{"AVX2 without FMA", With(Haswell(), kFma), 5},
        LevelCase{"AVX2 without F16C", With(Haswell(), kF16c), 5},
        LevelCase{"AVX2 bit clear", With(Haswell(), 0, 0, kAvx2), 5},
        LevelCase{"XCR0 SSE state off", With(Haswell(), 0, 0, 0, Bit(1)), 4},
        LevelCase{"XCR0 AVX state off", With(Haswell(), 0, 0, 0, Bit(2)), 4},
        LevelCase{"OSXSAVE clear", With(Haswell(), kOsxsave), 4},
        LevelCase{"AVX clear", With(Haswell(), kAvx), 4},
        LevelCase{"highest leaf 6 hides AVX2", WithHighestLeaf(Haswell(), 6), 5},
        LevelCase{"no POPCNT", With(Haswell(), kPopcnt), 3},
        LevelCase{"no SSE4.2", With(Haswell(), kSse42), 3},
        LevelCase{"no SSE4.1", With(Haswell(), kSse41), 2},
        LevelCase{"no SSE3", With(Haswell(), kSse3), 1},
        LevelCase{"no SSE2", With(Haswell(), 0, kSse2), 0},
        LevelCase{"highest leaf 0 records nothing", WithHighestLeaf(Haswell(), 0), 0}),
    [](const ::testing::TestParamInfo<LevelCase>& info) {
      std::string name;
      // GoogleTest takes no spaces or punctuation in these names and needs them unique: "AVX2 bit
      // clear" becomes AVX2_bit_clear. The cast matters because isalnum is undefined for negative
      // char values.
      for (const char* c = info.param.processor; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

TEST(CpuLevelDetection, ThisProcessorHasALevel) {
  const int level = CpuFeatureLevel(DetectCpuRegisters());
  EXPECT_GE(level, 1) << "every x86-64 processor has SSE2";
  EXPECT_LE(level, 6);
}

}  // namespace
}  // namespace rerez
