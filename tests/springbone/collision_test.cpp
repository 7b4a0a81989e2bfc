// collision_test.cpp: TryCollide for every collider kind against the double-precision reference, per build.
#include "tests/springbone/spring_step_fixture.h"

namespace rerez::test::springcore {
namespace {

using TryCollideFn = bool (*)(const BlittableJointImmutable*, const BlittableJointMutable*, const BlittableTransform*,
                              const BlittableCollider*, const BlittableTransform*, float, const float3*, const float3*,
                              const float3*, float3*);

// One row of the table for TryCollide. The offset and tail are in the collider's local space, and
// the test moves them to world space before the call. The contact flag is stated by hand and
// checked against both the reference and the library, so a row that no longer tests what its name
// says is noticed.
struct CollisionCase {
  const char* name;
  float kind;
  float3 offset, tail;
  float colliderRadius;
  BlittableTransform colliderTransform;
  // Passed independently of the transform's own scale. The plane and inside rows set it to 5 or 7
  // so that a kind that wrongly used it would give a different answer.
  float maxColliderScale;
  float jointRadius, length;
  float3 head, nextTail;
  bool contact;
};

// collider transform: moved, turned and scaled, so the local offsets and normals matter
const BlittableTransform kMoved = TransformRecord({0.5f, 1.0f, -0.25f}, Turn(0, 0, 1, 0.6), {2.0f, 2.0f, 2.0f});
// Leaves local and world positions equal, so the distances in the rows that use it can be worked
// out by hand.
const BlittableTransform kPlain = TransformRecord({0.0f, 0.0f, 0.0f});

// In CapsuleHeadBeforeA the head's x of -0.5 selects end point A. The tail is only 0.2 from the
// segment but about 1.02 from A, beyond the combined radius 0.3 + 0.1, so there is no contact.
// SphereInsideBeyondWall has its wall at 1.0 - 0.25 = 0.75 and its tail at about 0.85, which is a
// contact; scaling the radius by 7 would lose it.
const CollisionCase kCases[] = {
    // Sphere: r = 0.5 · 1 + 0.25 = 0.75; d · d = r² exactly is contact, re-projected to L from the head
    {"SphereTouchingExactly", 0, {1, 0, 0}, {}, 0.5f, kPlain, 1, 0.25f, 1.0f, {1.0f, 2.0f, 0.0f}, {1.75f, 0, 0}, true},
    {"SphereInside", 0, {1, 0, 0}, {}, 0.5f, kPlain, 1, 0.25f, 1.0f, {1.2f, 1.0f, 0.3f}, {1.3f, 0.2f, 0.1f}, true},
    {"SphereScaled", 0, {0, 0, 0}, {}, 0.5f, kMoved, 2, 0.1f, 0.8f, {0.2f, 2.2f, 0.0f}, {0.9f, 1.8f, 0.1f}, true},
    {"SphereApart", 0, {1, 0, 0}, {}, 0.5f, kPlain, 1, 0.25f, 1.0f, {1.0f, 2.0f, 0.0f}, {1.76f, 0, 0}, false},
    {"MinusHalfReadsAsSphere", -0.5f, {1, 0, 0}, {}, 0.5f, kPlain, 1, 0.25f, 1, {1.2f, 1, 0.3f}, {1.3f, 0.2f, 0.1f}, true},
    // Capsule: the head picks the segment point; before A and past B the end points serve
    {"CapsuleMiddle", 1, {0, 0, 0}, {2, 0, 0}, 0.3f, kPlain, 1, 0.1f, 1.0f, {1.0f, 1.2f, 0.0f}, {1.1f, 0.3f, 0.1f}, true},
    {"CapsuleHeadBeforeA", 1, {0, 0, 0}, {2, 0, 0}, 0.3f, kPlain, 1, 0.1f, 1.0f, {-0.5f, 0.9f, 0}, {1.0f, 0.2f, 0}, false},
    {"CapsuleHeadBeforeAContact", 1, {0, 0, 0}, {2, 0, 0}, 0.3f, kPlain, 1, 0.1f, 1, {-0.5f, 0.9f, 0}, {0.1f, 0.2f, 0}, true},
    {"CapsuleHeadPastB", 1, {0, 0, 0}, {2, 0, 0}, 0.3f, kPlain, 1, 0.1f, 1.0f, {2.6f, 0.8f, 0}, {2.1f, 0.2f, 0.1f}, true},
    {"CapsulePointLikeSphere", 1, {1, 0, 0}, {1, 0, 0}, 0.5f, kPlain, 1, 0.25f, 1, {1.2f, 1, 0.3f}, {1.3f, 0.2f, 0.1f}, true},
    {"CapsuleScaled", 1, {0, 0, 0}, {0, 1, 0}, 0.2f, kMoved, 2, 0.05f, 0.7f, {0.6f, 2.28f, -0.25f}, {-0.06f, 1.8f, 0.05f}, true},
    // Plane: contact only strictly below; s = 0 is none; the length is not restored
    {"PlaneBelow", 2, {0, 0, 0}, {0, 1, 0}, 0, kPlain, 5, 0.1f, 1.0f, {0.0f, 1.0f, 0.0f}, {0.5f, -0.2f, 0.3f}, true},
    {"PlaneTouching", 2, {0, 0, 0}, {0, 1, 0}, 0, kPlain, 5, 0.25f, 1.0f, {0.0f, 1.0f, 0.0f}, {0.5f, 0.25f, 0.3f}, false},
    {"PlaneAbove", 2, {0, 0, 0}, {0, 1, 0}, 0, kPlain, 5, 0.1f, 1.0f, {0.0f, 1.0f, 0.0f}, {0.5f, 0.3f, 0.3f}, false},
    {"PlaneMovedAndTurned", 2, {0, 0.5f, 0}, {0, 3, 0}, 9, kMoved, 5, 0.1f, 1, {0.0f, 3.0f, 0.0f}, {1.0f, 1.0f, 0.2f}, true},
    // SphereInside: the radius is not scaled; exactly at the wall is no contact
    {"SphereInsideBeyondWall", 3, {0, 0, 0}, {}, 1.0f, kPlain, 7, 0.25f, 1.0f, {0, 0, 0}, {0.6f, 0.6f, 0.1f}, true},
    {"SphereInsideAtWall", 3, {0, 0, 0}, {}, 1.0f, kPlain, 7, 0.25f, 1.0f, {0, 0, 0}, {0.75f, 0.0f, 0.0f}, false},
    {"SphereInsideWithin", 3, {0, 0, 0}, {}, 1.0f, kPlain, 7, 0.25f, 1.0f, {0, 0, 0}, {0.3f, 0.2f, 0.1f}, false},
    {"SphereInsideMoved", 3, {0.1f, 0.2f, 0}, {}, 0.6f, kMoved, 7, 0.1f, 1, {0.5f, 1.5f, 0}, {1.2f, 2.4f, 0.3f}, true},
    // CapsuleInside: beside the segment, past B and before A
    {"CapsuleInsideBeside", 4, {0, 0, 0}, {0, 2, 0}, 0.5f, kPlain, 7, 0.1f, 1, {0, 1, 0}, {0.6f, 1.2f, 0.2f}, true},
    {"CapsuleInsidePastB", 4, {0, 0, 0}, {0, 2, 0}, 0.5f, kPlain, 7, 0.1f, 1, {0, 1, 0}, {0.1f, 2.5f, 0.0f}, true},
    {"CapsuleInsideBeforeA", 4, {0, 0, 0}, {0, 2, 0}, 0.5f, kPlain, 7, 0.1f, 1, {0, 1, 0}, {0.2f, -0.4f, 0.1f}, true},
    {"CapsuleInsideWithin", 4, {0, 0, 0}, {0, 2, 0}, 0.5f, kPlain, 7, 0.1f, 1, {0, 1, 0}, {0.2f, 1.4f, 0.1f}, false},
    {"CapsuleInsideMoved", 4, {0, 0, 0}, {0.5f, 0, 0}, 0.4f, kMoved, 7, 0.1f, 1, {0.5f, 1, 0}, {1.0f, 3.0f, 0.4f}, true},
};

class TryCollideTest : public PerBuild {
 protected:
  TryCollideFn Collide() const { return Seam<TryCollideFn>("TryCollide", build()); }
};

// Runs each row through the library and the reference, compares the contact flags first and then
// the corrected tail, or the zero result where there is no contact.
TEST_P(TryCollideTest, MatchesTheReferenceForEveryKind) {
  const TryCollideFn collide = Collide();
  for (const CollisionCase& c : kCases) {
    SCOPED_TRACE(c.name);
    BlittableJointImmutable logic{};
    logic.length = c.length;
    BlittableJointMutable joint = host::DefaultJointSettings();
    joint.radius = c.jointRadius;
    const BlittableTransform head = TransformRecord(c.head);
    const BlittableCollider collider{c.offset, c.tail, c.colliderRadius, c.kind, 0.0f};
    const sref::Transform t = sref::FromRecord(c.colliderTransform);
    const sref::D3 worldPosition = sref::Point(t.world, D(c.offset)), worldTail = sref::Point(t.world, D(c.tail));
    // The world points are worked out in double and narrowed once. The narrowed values go to both
    // sides, so the rounding made here is not charged to the collision code.
    const float3 worldPositionF{static_cast<float>(worldPosition.x), static_cast<float>(worldPosition.y),
                                static_cast<float>(worldPosition.z)};
    const float3 worldTailF{static_cast<float>(worldTail.x), static_cast<float>(worldTail.y),
                            static_cast<float>(worldTail.z)};
    // Starting from 7 shows whether the function really wrote its output; an initial zero would
    // look the same as the required result without contact.
    float3 out{7.0f, 7.0f, 7.0f};
    const bool contact = collide(&logic, &joint, &head, &collider, &c.colliderTransform, c.maxColliderScale,
                                 &worldTailF, &worldPositionF, &c.nextTail, &out);
    sref::D3 expected;
    const bool expectedContact = sref::TryCollide(logic, joint, D(c.head), collider, t, c.maxColliderScale,
                                                  D(worldTailF), D(worldPositionF), D(c.nextTail), expected);
    // Tests the table against the reference before the library is judged, so a wrong row can be
    // told from a wrong result.
    EXPECT_EQ(expectedContact, c.contact) << "the case table and the reference disagree";
    EXPECT_EQ(contact, c.contact);
    if (c.contact) {
      EXPECT_TRUE(NearPoint(out, expected, 2e-5));
      // the push-out kinds put the tail back on the joint's length sphere
      if (c.kind < 2) {
        // Holds for the rows with kind -0.5, 0 and 1. The plane and the inside kinds are left out,
        // as they need not end at the joint's length.
        EXPECT_TRUE(Near(sref::Length(D(out) - D(c.head)), c.length, 2e-6));
      }
    } else {
      // A bit comparison also refuses negative zero, which an ordinary comparison would accept as
      // equal.
      EXPECT_TRUE(SameBits(out, float3{0.0f, 0.0f, 0.0f})) << "no contact must leave (0, 0, 0)";
    }
  }
}

TEST_P(TryCollideTest, KindsOutsideTheSetRaise) {
  const TryCollideFn collide = Collide();
  // 5 is one past the last kind, and both -1 and -1.5 truncate to -1, just below the sphere; -0.5
  // is in the table above as a valid sphere. The zero-length geometry does not matter, since the
  // kind is refused before it is used.
  for (const float kind : {5.0f, -1.0f, -1.5f, NAN}) {
    BlittableJointImmutable logic{};
    BlittableJointMutable joint = host::DefaultJointSettings();
    const BlittableTransform t = TransformRecord({0, 0, 0});
    const BlittableCollider collider{{0, 0, 0}, {0, 1, 0}, 1.0f, kind, 0.0f};
    const float3 p{0, 0, 0};
    float3 out{};
    EXPECT_HOST_EXCEPTION(collide(&logic, &joint, &t, &collider, &t, 1.0f, &p, &p, &p, &out),
                          REREZ_EXCEPTION_NOT_IMPLEMENTED, "");
  }
}

// Parameterised tests run only once they are instantiated, so this line must stay for the cases
// above to be executed for the builds.
REREZ_INSTANTIATE_PER_BUILD(TryCollideTest);

}  // namespace
}  // namespace rerez::test::springcore
