// scratch_test.cpp: scratch arrays are zero-filled label-2 blocks; the NativeArray disposal rule.
#include <vector>

#include "tests/support/rerez_test.h"

namespace rerez::test {
namespace {

using CreateFn = NativeArray (*)(int32_t, int32_t);
using DisposeFn = void (*)(NativeArray*);
using FreeFn = void (*)(void*);

// Calls the library's array creation, disposal and free routines directly and checks both the
// array struct and the allocator events they cause. Disposal depends on buffer and label together:
// a temporary array is freed, others are only forgotten, left alone or refused with an exception.
// ScratchTracking is declared before the calls under test so that their events are recorded.
class Scratch : public PerBuild {
 protected:
  CreateFn Create() const { return Seam<CreateFn>("CreateArray", build()); }
  DisposeFn Dispose() const { return Seam<DisposeFn>("Dispose", build()); }
};

TEST_P(Scratch, CreatesZeroFilledArraysWithTheTemporaryLabel) {
  ScratchTracking tracking;
  NativeArray array = Create()(37, 12);  // the host poisons new blocks, so zeros come from the library
  EXPECT_EQ(array.length, 37);
  EXPECT_EQ(array.allocatorLabel, REREZ_ALLOCATOR_TEMP);
  const auto* bytes = static_cast<const unsigned char*>(array.buffer);
  // 37 elements of 12 bytes make 444 bytes, and all are compared, so a fill that counted elements
  // instead of bytes would be caught.
  EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 37 * 12), std::vector<unsigned char>(37 * 12, 0));
  ASSERT_EQ(tracking.Events().size(), 1u);
  EXPECT_EQ(tracking.Events()[0].size, 37 * 12);
  Dispose()(&array);
  // Disposal also resets the struct, so the caller's array no longer points at the freed block.
  EXPECT_EQ(array.buffer, nullptr);
  EXPECT_EQ(array.allocatorLabel, REREZ_ALLOCATOR_INVALID);
}

TEST_P(Scratch, DisposalFollowsTheLabel) {
  ScratchTracking tracking;
  float storage[4] = {};
  struct Case {
    const char* what;
    NativeArray array;
    NativeArray after;
  };
  // Each case pairs an input with the struct expected afterwards. A null buffer leaves everything
  // as it was; labels 1 and -3 with a real buffer clear only the pointer and keep length and
  // label.
  const Case cases[] = {
      {"null buffer, label 0", {nullptr, 4, 0}, {nullptr, 4, 0}},
      {"null buffer, label 2", {nullptr, 4, 2}, {nullptr, 4, 2}},
      {"label 1 is forgotten, not freed", {storage, 4, 1}, {nullptr, 4, 1}},
      {"negative label is forgotten, not freed", {storage, 4, -3}, {nullptr, 4, -3}},
  };
  for (const Case& c : cases) {
    NativeArray array = c.array;
    Dispose()(&array);
    EXPECT_EQ(array.buffer, c.after.buffer) << c.what;
    EXPECT_EQ(array.length, c.after.length) << c.what;
    EXPECT_EQ(array.allocatorLabel, c.after.allocatorLabel) << c.what;
  }
  // The non-null cases point at a stack array, which must never be handed to the allocator.
  EXPECT_TRUE(tracking.Events().empty()) << "no case may reach FreeTracked";
}

TEST_P(Scratch, DisposingAnInvalidLabelRaisesAndKeepsTheArray) {
  float storage[4] = {};
  NativeArray array{storage, 4, REREZ_ALLOCATOR_INVALID};
  EXPECT_HOST_EXCEPTION(Dispose()(&array), REREZ_EXCEPTION_INVALID_OPERATION, REREZ_MESSAGE_INVALID_ALLOCATOR);
  // The raise must come before any change to the struct, so the caller still holds its buffer.
  EXPECT_EQ(array.buffer, storage);
}

TEST_P(Scratch, FreeScratchSkipsNullAndFreesWithLabelTwo) {
  ScratchTracking tracking;
  Seam<FreeFn>("FreeScratch", build())(nullptr);
  NativeArray array = Create()(3, 4);
  Seam<FreeFn>("FreeScratch", build())(array.buffer);
  const auto events = tracking.Events();
  // Two events are the creation and the free; a third would mean the null call had reached the
  // allocator.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].kind, host::TempEvent::kFree);
  // FreeScratch receives the pointer by value, so array.buffer still holds the old address for
  // this comparison.
  EXPECT_EQ(events[1].address, array.buffer);
}

REREZ_INSTANTIATE_PER_BUILD(Scratch);

}  // namespace
}  // namespace rerez::test
