// update_pack.cpp: SpringBoneUpdateJob's step for a pack of springs, one spring per lane, joint depth by joint depth.
//
// Lane l of every register belongs to spring first + l. At depth k the pack gathers joint k of
// every spring whose chain is that long (the others are masked and read a live lane's records),
// steps them all (integrate, keep the length, limit, collide, store the tail, turn and write the
// head), and scatters the tails and head records of the live lanes before depth k + 1 reads them,
// so a joint still reads its parent after the previous joint of its chain wrote it. Branches of the step become masks:
// what any live lane needs is computed for every lane and each lane selects its own result, so a
// spring gets the same bits in any lane of any pack.
#include "springbone/update_pack.h"

#include "springbone/angle_limit_lanes.h"
#include "springbone/collision_lanes.h"
#include "springbone/spring_math.h"

namespace rerez::REREZ_BUILD_NS::spring {
namespace {

using namespace lanes;

const float* Floats(const void* p) { return static_cast<const float*>(p); }
float* Floats(void* p) { return static_cast<float*>(p); }

// the world matrix (row 3 read as 0, 0, 0, 1) and world rotation of each lane's transform record
void GatherWorld(const BlittableTransform* transforms, const int32_t* index, Affine& world, Q& rotation) {
  const float* p[kLanes];
  for (int l = 0; l < kLanes; ++l) p[l] = Floats(&transforms[index[l]].localToWorld);
  L c0[4], c1[4], c2[4], c3[4];
  Gather4(p, 0, c0);
  Gather4(p, 4, c1);
  Gather4(p, 8, c2);
  Gather4(p, 12, c3);
  world = Affine{V3{c0[0], c0[1], c0[2]}, V3{c1[0], c1[1], c1[2]}, V3{c2[0], c2[1], c2[2]}, V3{c3[0], c3[1], c3[2]}};
  rotation = Q{c0[3], c1[3], c2[3], c3[3]};
}

// The per-spring values of a pack, lane by lane. Lanes without joints (or past the pack's springs)
// copy a lane that has joints; they never write.
struct Pack {
  int32_t firstJoint[kLanes], jointCount[kLanes], off[kLanes];
  int32_t firstCollider[kLanes], colliderCount[kLanes], centre[kLanes];
  bool writeHeads[kLanes];
  int writeBits, scaleBits, centreBits;
  int32_t depth, colliders;
  V3 ext;
  L dt;
  Affine centreWorld, centreInverse;
};

constexpr int32_t kKeptSlots = 8;

// lane l's index, or the first lane with a collider i when l has none
void SlotLanes(const Pack& pack, int32_t i, int32_t* src) {
  int32_t fallback = 0;
  for (int l = 0; l < kLanes; ++l)
    if (pack.colliderCount[l] > i) {
      fallback = l;
      break;
    }
  for (int l = 0; l < kLanes; ++l) src[l] = pack.colliderCount[l] > i ? l : fallback;
}

void FormPackSlot(const UpdateArrays& a, const Pack& pack, int32_t i, ColliderSlot& slot) {
  int32_t src[kLanes];
  SlotLanes(pack, i, src);
  const float* p[kLanes];
  for (int l = 0; l < kLanes; ++l) {
    const BlittableCollider& k = a.colliders[pack.firstCollider[src[l]] + i];
    p[l] = Floats(&k);
    slot.transform[l] = Truncate(k.transformIndex) + pack.off[src[l]];
  }
  L r0[4], r1[4];
  Gather4(p, 0, r0);  // offset.xyz, tail.x
  Gather4(p, 4, r1);  // tail.y, tail.z, radius, colliderType
  const V3 offset{r0[0], r0[1], r0[2]}, localTail{r0[3], r1[0], r1[1]};
  const KindMasks kinds = KindsOf(r1[3], 5);
  Affine world;
  Q rotation;
  GatherWorld(a.transforms, slot.transform, world, rotation);
  // only the push-out kinds read the scale, and it costs an inverse
  const int pushOut = (1 << REREZ_COLLIDER_SPHERE) | (1 << REREZ_COLLIDER_CAPSULE);
  const L maxScale = kinds.any & pushOut ? MaxScale(world, rotation) : S(0.0f);
  const V3 normal =
      kinds.any & (1 << REREZ_COLLIDER_PLANE) ? NormalizeByReciprocal(Direction(world, localTail)) : V3{};
  FormSlot(Point(world, offset), Point(world, localTail), normal, r1[2], maxScale, kinds, slot);
}

void FormCentre(const UpdateArrays& a, Pack& pack) {
  int32_t index[kLanes];
  int32_t fallback = 0;
  for (int l = 0; l < kLanes; ++l)
    if (pack.centreBits & (1 << l)) {
      fallback = pack.centre[l];
      break;
    }
  for (int l = 0; l < kLanes; ++l) index[l] = pack.centreBits & (1 << l) ? pack.centre[l] : fallback;
  Q unused;
  GatherWorld(a.transforms, index, pack.centreWorld, unused);
  pack.centreInverse = Inverse(pack.centreWorld);
}

// Every line of the bytes [first, first + size), asked for writing (PREFETCHW) in the avx2 build;
// processors without the instruction execute it as a no-op. The sse2 build asks for nothing: a
// plain prefetch would bring a line over shared, which is what the claim is to avoid.
void ClaimLines(const void* first, size_t size) {
#if REREZ_BUILD_AVX2
  const uintptr_t begin = reinterpret_cast<uintptr_t>(first), end = begin + size;
  for (uintptr_t line = begin & ~uintptr_t{63}; line < end; line += 64) __asm__ volatile("prefetchw (%0)" : : "r"(line));
#else
  (void)first;
  (void)size;
#endif
}

// Asks for every line the pack will write, all at once: the next tails, and the head records of
// each chain whose heads lie in one run of records (the others are fetched as they come).
void ClaimOutputs(const UpdateArrays& a, const Pack& pack) {
  for (int l = 0; l < kLanes; ++l) {
    const int32_t joints = pack.jointCount[l];
    if (joints <= 0) continue;
    ClaimLines(&a.nextTails[pack.firstJoint[l]], static_cast<size_t>(joints) * sizeof(float3));
    if (!pack.writeHeads[l]) continue;
    const int64_t firstHead = Truncate(a.logics[pack.firstJoint[l]].headTransformIndex);
    const int64_t lastHead = Truncate(a.logics[pack.firstJoint[l] + joints - 1].headTransformIndex);
    if (firstHead < 0 || lastHead - firstHead != joints - 1) continue;
    ClaimLines(&a.transforms[firstHead + pack.off[l]], static_cast<size_t>(joints) * sizeof(BlittableTransform));
  }
}

// false when no spring of the pack has joints to step
bool BeginPack(const UpdateArrays& a, int32_t first, int32_t count, int32_t lastStop, Pack& pack) {
  int32_t source = -1;
  float ext[3][kLanes];
  bool scale[kLanes] = {}, hasCentre[kLanes] = {};
  pack.depth = 0;
  pack.colliders = 0;
  for (int l = 0; l < kLanes; ++l) {
    pack.jointCount[l] = 0;
    pack.colliderCount[l] = 0;
    if (l >= count) continue;
    const BlittableSpring s = a.springs[first + l];
    const int32_t joints = l == count - 1 && lastStop < s.logicSpan.count ? lastStop : s.logicSpan.count;
    if (joints <= 0) continue;
    const BlittableModel model = a.models[s.modelIndex];
    const int32_t flags = Truncate(model.flags);
    pack.firstJoint[l] = s.logicSpan.startIndex;
    pack.jointCount[l] = joints;
    pack.off[l] = s.transformIndexOffset;
    pack.firstCollider[l] = s.colliderSpan.startIndex;
    pack.colliderCount[l] = s.colliderSpan.count > 0 ? s.colliderSpan.count : 0;
    pack.centre[l] = s.centerTransformIndex + s.transformIndexOffset;
    hasCentre[l] = s.centerTransformIndex >= 0;
    pack.writeHeads[l] = (flags & REREZ_MODEL_SKIP_TRANSFORM_WRITE) == 0;
    scale[l] = (flags & REREZ_MODEL_SCALE_FORCES) != 0;
    ext[0][l] = model.externalForce.x;
    ext[1][l] = model.externalForce.y;
    ext[2][l] = model.externalForce.z;
    if (source < 0) source = l;
    if (pack.jointCount[l] > pack.depth) pack.depth = pack.jointCount[l];
    if (pack.colliderCount[l] > pack.colliders) pack.colliders = pack.colliderCount[l];
  }
  if (source < 0) return false;
  for (int l = 0; l < kLanes; ++l) {
    if (pack.jointCount[l] > 0) continue;
    pack.firstJoint[l] = pack.firstJoint[source];
    pack.off[l] = pack.off[source];
    pack.firstCollider[l] = pack.firstCollider[source];
    pack.centre[l] = pack.centre[source];
    pack.writeHeads[l] = false;
    for (int c = 0; c < 3; ++c) ext[c][l] = ext[c][source];
  }
  pack.writeBits = pack.scaleBits = pack.centreBits = 0;
  for (int l = 0; l < kLanes; ++l) {
    if (pack.writeHeads[l]) pack.writeBits |= 1 << l;
    if (scale[l]) pack.scaleBits |= 1 << l;
    if (hasCentre[l]) pack.centreBits |= 1 << l;
  }
  pack.ext = V3{Load<Vec>(ext[0]), Load<Vec>(ext[1]), Load<Vec>(ext[2])};
  pack.dt = S(a.deltaTime);
  if (pack.centreBits) FormCentre(a, pack);
  return true;
}

}  // namespace

StepStop FindStop(const UpdateArrays& a, int32_t springIndex) {
  const BlittableSpring& s = a.springs[springIndex];
  StepStop stop{s.logicSpan.count > 0 ? s.logicSpan.count : 0, nullptr, nullptr, false};
  bool collidersDefined = true;
  for (int32_t c = s.colliderSpan.startIndex; c < s.colliderSpan.startIndex + s.colliderSpan.count; ++c) {
    const int32_t kind = Truncate(a.colliders[c].colliderType);
    collidersDefined = collidersDefined && kind >= REREZ_COLLIDER_SPHERE && kind <= REREZ_COLLIDER_CAPSULE_INSIDE;
  }
  for (int32_t k = 0; k < stop.joint; ++k) {
    const int32_t kind = Truncate(a.joints[s.logicSpan.startIndex + k].anglelimitType);
    if (kind < REREZ_ANGLELIMIT_NONE || kind > REREZ_ANGLELIMIT_SPHERICAL)
      return StepStop{k, REREZ_EXCEPTION_ARGUMENT, REREZ_MESSAGE_UNKNOWN_ANGLE_LIMIT, stop.limited};
    if (!collidersDefined) return StepStop{k, REREZ_EXCEPTION_NOT_IMPLEMENTED, "", stop.limited};
    if (kind != REREZ_ANGLELIMIT_NONE) stop.limited = true;
  }
  return stop;
}

void StepSpringPack(const UpdateArrays& a, int32_t first, int32_t count, bool limited, bool claim, int32_t lastStop) {
  Pack pack;
  if (!BeginPack(a, first, count, lastStop, pack)) return;
  if (claim) ClaimOutputs(a, pack);
  ColliderSlot kept[kKeptSlots];
  int keptLanes[kKeptSlots];  // the lanes whose chain has collider i
  const int32_t keptCount = pack.colliders < kKeptSlots ? pack.colliders : kKeptSlots;
  for (int32_t i = 0; i < keptCount; ++i) {
    FormPackSlot(a, pack, i, kept[i]);
    keptLanes[i] = 0;
    for (int l = 0; l < kLanes; ++l)
      if (pack.colliderCount[l] > i) keptLanes[i] |= 1 << l;
  }
  const M scaleMask = MaskOfBits(pack.scaleBits), centreMask = MaskOfBits(pack.centreBits);
  const Ints jointCount = LoadInts(pack.jointCount), centre = LoadInts(pack.centre);

  // Each lane's records of its current joint. The pointers move one joint per depth; a lane past
  // the end of its chain follows a live lane, so that its reads stay inside the arrays.
  const BlittableJointImmutable* logicAt[kLanes];
  const BlittableJointMutable* jointAt[kLanes];
  const float3 *curAt[kLanes], *prevAt[kLanes];
  float3* nextAt[kLanes];
  int32_t off[kLanes];
  int live = -1;

  // the head records written at the previous depth, as a reload of them would give them
  Ints written = SplatInts(-1);
  Affine worlds[2];
  Q writtenRotation{};
  const Affine* writtenWorld = &worlds[0];

  for (int32_t k = 0; k < pack.depth; ++k) {
    const int nowLive = Bits(Greater(jointCount, SplatInts(k)));
    for (int l = 0; k > 0 && l < kLanes; ++l) {
      ++logicAt[l];
      ++jointAt[l];
      ++curAt[l];
      ++prevAt[l];
      ++nextAt[l];
    }
    if (nowLive != live) {
      live = nowLive;
      const int source = __builtin_ctz(live);
      for (int l = 0; l < kLanes; ++l) {
        const int from = live & (1 << l) ? l : source;
        const int32_t j = pack.firstJoint[from] + k;
        logicAt[l] = &a.logics[j];
        jointAt[l] = &a.joints[j];
        curAt[l] = &a.currentTails[j];
        prevAt[l] = &a.prevTails[j];
        nextAt[l] = &a.nextTails[j];
        off[l] = pack.off[from];
      }
    }
    const Ints offsets = LoadInts(off);

    L r[4];
    Gather4(logicAt, 0, r);
    const Q logicRotation{r[0], r[1], r[2], r[3]};
    Gather4(logicAt, 4, r);
    const V3 boneAxis{r[0], r[1], r[2]};
    Gather4(logicAt, 8, r);
    const L length = r[3];
    const Ints parent = TruncateToInts(r[0]);
    const M hasParent = Greater(parent, SplatInts(-1));
    const bool anyParent = Any(hasParent);
    const Ints headIndex = Add(TruncateToInts(r[1]), offsets);
    // a head without parent keeps its own snapshot world data
    const Ints worldIndex = Select(hasParent, Add(parent, offsets), headIndex);
    const bool reuse = (Bits(Equal(worldIndex, written)) & live) == live;
    int32_t head[kLanes];
    StoreInts(head, headIndex);
    float* headAt[kLanes];
    for (int l = 0; l < kLanes; ++l) headAt[l] = Floats(&a.transforms[head[l]]);

    Gather4(headAt, 0, r);
    const V3 localPosition{r[0], r[1], r[2]};
    Gather4(headAt, 8, r);
    const V3 localScale{r[0], r[1], r[2]};

    Affine gathered;
    Q aboveRotation = writtenRotation;
    if (!reuse) {
      int32_t world[kLanes];
      StoreInts(world, worldIndex);
      GatherWorld(a.transforms, world, gathered, aboveRotation);
    }
    // the parent's world matrix, or the head's own without a parent
    const Affine& above = reuse ? *writtenWorld : gathered;
    const Q parentRotation = Select(hasParent, aboveRotation, lanes::Identity());
    const V3 headPosition = anyParent ? Select(hasParent, Point(above, localPosition), above.c3) : above.c3;

    L scale = S(1.0f);
    if (pack.scaleBits & live) {
      Affine headWorld = above;
      Q headRotation = aboveRotation;
      if (anyParent) {
        Gather4(headAt, 4, r);
        const Q localRotation{r[0], r[1], r[2], r[3]};
        Affine below;
        RotationBelow(above, localRotation, localScale, below.c0, below.c1, below.c2);
        headWorld = Affine{Select(hasParent, below.c0, above.c0), Select(hasParent, below.c1, above.c1),
                           Select(hasParent, below.c2, above.c2), headPosition};
        headRotation = Select(hasParent, QuatMul(aboveRotation, localRotation), aboveRotation);
      }
      scale = Select(scaleMask, MaxScale(headWorld, headRotation), scale);
    }

    V3 cur = Gather3(curAt), prev = Gather3(prevAt);
    if (pack.centreBits & live) {
      cur = Select(centreMask, Point(pack.centreWorld, cur), cur);
      prev = Select(centreMask, Point(pack.centreWorld, prev), prev);
    }

    const Q rest = QuatMul(parentRotation, logicRotation);
    const V3 restDir = Rotate(rest, boneAxis);

    Gather4(jointAt, 0, r);
    const L stiffness = r[0], gravityPower = r[1], drag = r[2], jointRadius = r[3];
    Gather4(jointAt, 4, r);
    const V3 gravityDir{r[0], r[1], r[2]};

    // inertia, stiffness, gravity and external force, each force times dt once
    const V3 inertia = Add(Mul(Sub(cur, prev), Sub(S(1.0f), drag)), cur);
    const V3 stiff = Mul(Mul(Mul(restDir, stiffness), pack.dt), scale);
    const V3 external = Mul(Mul(Add(Mul(gravityDir, gravityPower), pack.ext), pack.dt), scale);
    V3 next = Add(external, Add(stiff, inertia));

    // back to the joint's length from the head
    const V3 fromHead = Sub(next, headPosition);
    next = Add(headPosition, Div(Mul(fromHead, length), Length(fromHead)));

    Limit limit;
    bool limitedHere = false;
    if (limited) {
      Gather4(jointAt, 8, r);
      const L kinds = r[0], angle1 = r[1], angle2 = r[2];
      Gather4(jointAt, 12, r);
      limit = FormLimit(rest, boneAxis, Q{r[0], r[1], r[2], r[3]}, kinds, angle1, angle2);
      limitedHere = Limits(limit);
      if (limitedHere) next = ApplyLimit(limit, headPosition, length, next);
    }

    // the chain's colliders in order; every correction goes through the angle limit
    for (int32_t i = 0; i < pack.colliders; ++i) {
      ColliderSlot formed;
      const ColliderSlot* slot = &formed;
      int slotLanes = 0;
      if (i < keptCount) {
        slot = &kept[i];
        slotLanes = keptLanes[i] & live;
        if (!slotLanes) continue;
      } else {
        for (int l = 0; l < kLanes; ++l)
          if (i < pack.colliderCount[l]) slotLanes |= 1 << l;
        slotLanes &= live;
        if (!slotLanes) continue;
        FormPackSlot(a, pack, i, formed);
      }
      M hit;
      const V3 corrected = CollideSlot(*slot, MaskOfBits(slotLanes), headPosition, jointRadius, length, next, hit);
      if (!Any(hit)) continue;
      next = Select(hit, limitedHere ? ApplyLimit(limit, headPosition, length, corrected) : corrected, next);
    }

    Scatter3(nextAt, pack.centreBits & live ? Select(centreMask, Point(pack.centreInverse, next), next) : next, live);

    // turn the head so that its bone points at the new tail
    const Q q = QuatMul(FromTo(restDir, Sub(next, headPosition)), rest);
    Q newLocal = q;
    if (anyParent) newLocal = Select(hasParent, QuatNormalize(QuatMul(QuatInverse(parentRotation), q)), q);
    Affine& headWorld = worlds[(k + 1) & 1];
    RotationColumns(newLocal, headWorld.c0, headWorld.c1, headWorld.c2);
    headWorld.c0 = Mul(headWorld.c0, localScale.x);
    headWorld.c1 = Mul(headWorld.c1, localScale.y);
    headWorld.c2 = Mul(headWorld.c2, localScale.z);
    if (anyParent) {
      headWorld.c0 = Select(hasParent, Direction(above, headWorld.c0), headWorld.c0);
      headWorld.c1 = Select(hasParent, Direction(above, headWorld.c1), headWorld.c1);
      headWorld.c2 = Select(hasParent, Direction(above, headWorld.c2), headWorld.c2);
    }
    headWorld.c3 = headPosition;

    const int write = live & pack.writeBits;
    const M writeMask = MaskOfBits(write);
    written = Select(writeMask, headIndex, SplatInts(-1));
    if (!write) continue;
    const L zero = S(0.0f);
    const L rows[4][8] = {
        {localPosition.x, localPosition.y, localPosition.z, zero, newLocal.x, newLocal.y, newLocal.z, newLocal.w},
        {localScale.x, localScale.y, localScale.z, zero, headWorld.c0.x, headWorld.c0.y, headWorld.c0.z, q.x},
        {headWorld.c1.x, headWorld.c1.y, headWorld.c1.z, q.y, headWorld.c2.x, headWorld.c2.y, headWorld.c2.z, q.z},
        {headWorld.c3.x, headWorld.c3.y, headWorld.c3.z, q.w}};
    Scatter8(headAt, 0, rows[0], write);
    Scatter8(headAt, 8, rows[1], write);
    Scatter8(headAt, 16, rows[2], write);
    Scatter4(headAt, 24, rows[3], write);
    writtenWorld = &headWorld;
    writtenRotation = q;

    // a head written onto a collider's or the centre's transform moves it for the next joints
    for (int32_t i = 0; i < keptCount; ++i)
      if (Bits(Equal(LoadInts(kept[i].transform), headIndex)) & write & keptLanes[i]) FormPackSlot(a, pack, i, kept[i]);
    if (Bits(Equal(centre, headIndex)) & write & pack.centreBits) FormCentre(a, pack);
  }
}

}  // namespace rerez::REREZ_BUILD_NS::spring
