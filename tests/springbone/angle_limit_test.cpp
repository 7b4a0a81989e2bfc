// angle_limit_test.cpp: Apply for every limit kind against the double-precision reference, per build.
#include "tests/springbone/spring_step_fixture.h"

namespace rerez::test::springcore {
namespace {

using ApplyFn = float3 (*)(const BlittableJointImmutable*, const BlittableJointMutable*, const quaternion*,
                           const float3*, const float3*);

// One row of the table that MatchesTheReferenceAtTheJointLength feeds to both the library and the
// reference. The rotations, the bone axis and the angles decide the limit frame; the next tail is
// the unlimited position. Rows with a pinned direction are also checked against a result known
// without the reference.
struct LimitCase {
  const char* name;
  // Kept as a float because the joint record stores it so; fractions are cut off, which is why 3.7
  // has to behave as 3.
  float kind;
  float angle1, angle2;
  float3 boneAxis;
  quaternion localRotation, parentRotation, spaceOffset;
  float3 nextTail;  // the head is at kHead
  // the expected direction of the result from the head in world space, where the case pins it
  bool pinned;
  float3 pinnedDirection;
};

// A head away from the origin makes a missing subtraction or addition of the head show up in the
// results.
constexpr float3 kHead{0.5f, 1.0f, -0.5f};
constexpr float kLength = 0.8f;
constexpr quaternion kId = host::kIdentityRotation;
const quaternion kTilt = Turn(1, 0, 1, 0.7);
const quaternion kParent = Turn(0, 1, 0, 1.2);

// In ConeClamps the tail lies (1, 0.5, 0.3) from the head, about 1.12 rad off the Y axis and well
// past the limit of 0.3. In ConeWithinReprojects the offset (0.2, 1.5, 0.1) is only about 0.15 rad
// off, inside 1.2, so just its length changes, from about 1.52 to 0.8.
const LimitCase kCases[] = {
    {"ConeClamps", 1, 0.3f, 0, {0, 1, 0}, kId, kId, kId, {1.5f, 1.5f, -0.2f}, false, {}},
    {"ConeWithinReprojects", 1, 1.2f, 0, {0, 1, 0}, kId, kId, kId, {0.7f, 2.5f, -0.4f}, false, {}},
    {"ConeHalfTurnNeverClamps", 1, static_cast<float>(kPi), 0, {0, 1, 0}, kId, kId, kId, {0.4f, -1.0f, 0.1f}, false, {}},
    {"ConeZeroPinsToFrameY", 1, 0.0f, 0, {0, 1, 0}, kId, kId, kId, {2.0f, 0.0f, 1.0f}, true, {0, 1, 0}},
    {"ConeAbovePiClampsAgain", 1, 4.0f, 0, {0, 1, 0}, kId, kId, kId, {0.6f, -2.0f, -0.3f}, false, {}},
    {"ConeInTurnedFrames", 1, 0.4f, 0, {0.6f, 0.8f, 0}, kTilt, kParent, Turn(0, 0, 1, 0.3), {1.5f, 1.2f, 0.4f}, false, {}},
    {"HingeRemovesX", 2, 1.5f, 0, {0, 1, 0}, kId, kId, kId, {1.0f, 2.0f, -0.1f}, false, {}},
    {"HingeClamps", 2, 0.2f, 0, {0, 0, 1}, kTilt, kParent, kId, {1.5f, 0.2f, 0.5f}, false, {}},
    {"SphericalClampsPitch", 3, 0.3f, 1.0f, {0, 1, 0}, kId, kId, kId, {0.6f, 1.5f, 1.0f}, false, {}},
    {"SphericalClampsYaw", 3, 1.0f, 0.2f, {0, 1, 0}, kId, kId, kId, {1.5f, 1.6f, -0.3f}, false, {}},
    {"SphericalWithin", 3, 1.0f, 1.0f, {0, 1, 0}, kTilt, kParent, kId, {0.9f, 1.9f, 0.0f}, false, {}},
    {"SphericalZeroPinsRestDirection", 3, 0.0f, 0.0f, {0, 0, 1}, kId, kId, kId, {1.5f, 2.0f, 0.5f}, true, {0, 0, 1}},
    {"BoneAxisDownUsesTheHalfTurnFrame", 1, 0.5f, 0, {0, -1, 0}, kId, kId, kId, {1.5f, 0.5f, -0.5f}, false, {}},
    {"KindThreePointSevenIsSpherical", 3.7f, 0.3f, 0.2f, {0, 1, 0}, kId, kId, kId, {1.5f, 1.6f, 0.6f}, false, {}},
};

class AngleLimitTest : public PerBuild {
 protected:
  // Looks up the entry for the build under test, so one test body covers the builds in turn.
  ApplyFn Apply() const { return Seam<ApplyFn>("Apply", build()); }
};

TEST_P(AngleLimitTest, MatchesTheReferenceAtTheJointLength) {
  const ApplyFn apply = Apply();
  for (const LimitCase& c : kCases) {
    SCOPED_TRACE(c.name);
    BlittableJointImmutable logic{};
    logic.localRotation = c.localRotation;
    logic.boneAxis = c.boneAxis;
    logic.length = kLength;
    BlittableJointMutable joint = host::DefaultJointSettings();
    joint.anglelimitType = c.kind;
    joint.anglelimitAngle1 = c.angle1;
    joint.anglelimitAngle2 = c.angle2;
    joint.anglelimitSpaceOffset = c.spaceOffset;
    const float3 out = apply(&logic, &joint, &c.parentRotation, &kHead, &c.nextTail);
    // The reference gets the same float inputs widened to double, so the difference measured is
    // the library's own rounding.
    const sref::D3 expected = sref::Apply(logic, joint, sref::ToDQ(c.parentRotation), D(kHead), D(c.nextTail));
    EXPECT_TRUE(NearPoint(out, expected, 1e-5));
    // Checked apart from the reference, with a tighter margin: the kinds in the table put the tail
    // at the joint's length whether or not the angle was clamped.
    EXPECT_TRUE(Near(sref::Length(D(out) - D(kHead)), kLength, 2e-6));
    if (c.pinned) {
      // With a direction of (0, 1, 0) and a length of 0.8, the tail must be at (0.5, 1.8, -0.5).
      // This would catch a mistake shared by the library and the reference.
      EXPECT_TRUE(NearPoint(out, D(kHead) + D(c.pinnedDirection) * kLength, 1e-5));
    }
  }
}

TEST_P(AngleLimitTest, HingeKeepsTheBoneInTheFramesYzPlane) {
  BlittableJointImmutable logic{};
  logic.localRotation = kTilt;
  logic.boneAxis = float3{0, 1, 0};
  logic.length = kLength;
  BlittableJointMutable joint = host::DefaultJointSettings();
  joint.anglelimitType = 2;
  // 3.0 rad is just short of a half turn, which keeps the angle limit wide so that the test is
  // about the removed X component.
  joint.anglelimitAngle1 = 3.0f;
  const float3 tail{1.7f, 1.3f, 0.2f};
  const float3 out = Apply()(&logic, &joint, &kParent, &kHead, &tail);
  // the frame's X axis in world space: the hinge removes every component along it
  const sref::D3 x = sref::Rotate(sref::Multiply(sref::ToDQ(kParent), sref::ToDQ(kTilt)), sref::D3{1, 0, 0});
  EXPECT_TRUE(Near(sref::Dot(D(out) - D(kHead), x), 0.0, 0.0, 2e-6));
}

// The kinds 0.9 and -0.9 both truncate to 0 and must act as None. Bits are compared because even
// subtracting and re-adding the head would alter the tail: with a head y of 1.0, -1.0e-7 would
// come back as about -1.19e-7.
TEST_P(AngleLimitTest, NoneReturnsTheTailBitForBit) {
  BlittableJointImmutable logic{};
  logic.length = kLength;
  BlittableJointMutable joint = host::DefaultJointSettings();
  for (const float kind : {0.0f, 0.9f, -0.9f}) {
    joint.anglelimitType = kind;
    const float3 tail{3.0f, -1.0e-7f, 12345.678f};  // far from length L: not re-projected
    const float3 out = Apply()(&logic, &joint, &kId, &kHead, &tail);
    EXPECT_TRUE(SameBits(out, tail)) << kind;
  }
}

TEST_P(AngleLimitTest, KindsOutsideTheSetRaise) {
  // sizeof counts the terminating zero, hence the minus one; a change in the message's length
  // fails at compile time.
  static_assert(sizeof(REREZ_MESSAGE_UNKNOWN_ANGLE_LIMIT) - 1 == 68);
  BlittableJointImmutable logic{};
  logic.boneAxis = float3{0, 1, 0};
  logic.length = kLength;
  BlittableJointMutable joint = host::DefaultJointSettings();
  const float3 tail{1, 1, 1};
  // 4 is the first value past the last kind and -1 the first whole number below None. NaN is
  // listed because it has no integer value and must still be refused.
  for (const float kind : {4.0f, -1.0f, 100.0f, NAN}) {
    joint.anglelimitType = kind;
    // The text is spelled out instead of using the macro, so an edit to the macro's wording makes
    // this test fail.
    EXPECT_HOST_EXCEPTION(Apply()(&logic, &joint, &kId, &kHead, &tail), REREZ_EXCEPTION_ARGUMENT,
                          "unknown joint.anglelimitType: Avatrix.SpringBoneJobs.AnglelimitTypes");
  }
}

REREZ_INSTANTIATE_PER_BUILD(AngleLimitTest);

}  // namespace
}  // namespace rerez::test::springcore
