// utility_entries_test.cpp: NativeProbe and the MXCSR round trip, per build.
#include "tests/support/rerez_test.h"

namespace rerez::test {
namespace {

class UtilityEntries : public PerBuild {};

TEST_P(UtilityEntries, NativeProbeAnswersOne) { EXPECT_EQ(Fn<host::entries::NativeProbe>()(), 1); }

TEST_P(UtilityEntries, MxcsrRoundTripsOnTheCallingThread) {
  const auto read = Fn<host::entries::ReadMxcsr>();
  const auto write = Fn<host::entries::WriteMxcsr>();
  const int32_t original = read();
  // flush-to-zero (bit 15) and round toward zero (bits 13-14) with every exception masked
  const int32_t changed = (original & ~0x7F80) | 0x1F80 | 0x8000 | 0x6000;
  write(changed);
  EXPECT_EQ(read() & 0xFFC0, changed & 0xFFC0);  // the sticky status flags may be set by others
  write(original);
  EXPECT_EQ(read() & 0xFFC0, original & 0xFFC0);
}

REREZ_INSTANTIATE_PER_BUILD(UtilityEntries);

}  // namespace
}  // namespace rerez::test
