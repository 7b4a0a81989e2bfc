// springbone_reference.cpp: the spring-bone step in double precision, following the same formulas as the library.
#include "tests/ref/springbone_reference.h"

#include <cmath>

namespace rerez::ref::springbone {

// Advances spring bones by one step in double. Update copies the batch into an UpdateResult and
// walks springs and joints in order: it moves the tail by inertia, stiffness and external force,
// restores the bone length, applies the angle limit through Apply and the colliders through
// TryCollide, then turns the head toward the tail. Turned heads go back into the result's
// transforms, where later joints and colliders read them, so a parent joint must come before its
// children. Matrices are indexed m[column][row], and the vector, quaternion and matrix helpers
// serve all these stages.
D3 ToD3(const float3& v) { return D3{v.x, v.y, v.z}; }
DQ ToDQ(const quaternion& q) { return DQ{q.x, q.y, q.z, q.w}; }

D3 operator+(const D3& a, const D3& b) { return D3{a.x + b.x, a.y + b.y, a.z + b.z}; }
D3 operator-(const D3& a, const D3& b) { return D3{a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 operator*(const D3& a, double s) { return D3{a.x * s, a.y * s, a.z * s}; }
double Dot(const D3& a, const D3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 Cross(const D3& a, const D3& b) { return D3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Length(const D3& v) { return std::sqrt(Dot(v, v)); }

// The product turns by b first and then by a, which is why parent rotations stand on the left in
// this code.
DQ Multiply(const DQ& a, const DQ& b) {
  return DQ{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Computes v + 2w(u × v) + 2u × (u × v), with t holding 2(u × v). This is a pure rotation only for
// a unit q.
D3 Rotate(const DQ& q, const D3& v) {
  const D3 u{q.x, q.y, q.z};
  const D3 t = Cross(u, v) * 2.0;
  return v + t * q.w + Cross(u, t);
}

// Dividing the conjugate by the squared length makes this a true inverse for quaternions that are
// not of unit length as well; a zero quaternion gives NaN.
DQ Inverse(const DQ& q) {
  const double n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  return DQ{-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

DQ Normalize(const DQ& q) {
  const double l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return DQ{q.x / l, q.y / l, q.z / l, q.w / l};
}

DM Trs(const D3& t, const DQ& q, const D3& s) {
  const double x = q.x, y = q.y, z = q.z, w = q.w;
  DM r{};
  // The rows of this table are the matrix's columns, that is, the turned axes. For a quarter turn
  // about z, q = (0, 0, 0.7071, 0.7071), the first is {0, 1, 0}, so x goes to y.
  const double c[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)},
                          {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)},
                          {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)}};
  const double scale[3] = {s.x, s.y, s.z};
  // Scaling whole columns means scale acts before rotation.
  for (int col = 0; col < 3; ++col)
    for (int row = 0; row < 3; ++row) r.m[col][row] = c[col][row] * scale[col];
  r.m[3][0] = t.x;
  r.m[3][1] = t.y;
  r.m[3][2] = t.z;
  r.m[3][3] = 1;
  return r;
}

DM Multiply(const DM& a, const DM& b) {
  // The sums below add into r, so it has to start at zero.
  DM r{};
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row)
      for (int k = 0; k < 4; ++k) r.m[col][row] += a.m[k][row] * b.m[col][k];
  return r;
}

namespace {

// the 3x3 minor of a without row `row` and column `col`
double Minor(const DM& a, int row, int col) {
  double s[3][3];
  // The counters sc and sr advance past kept columns and rows only, which packs the remaining nine
  // elements into s.
  for (int c = 0, sc = 0; c < 4; ++c) {
    if (c == col) continue;
    for (int r = 0, sr = 0; r < 4; ++r) {
      if (r == row) continue;
      s[sc][sr++] = a.m[c][r];
    }
    ++sc;
  }
  return s[0][0] * (s[1][1] * s[2][2] - s[2][1] * s[1][2]) - s[1][0] * (s[0][1] * s[2][2] - s[2][1] * s[0][2]) +
         s[2][0] * (s[0][1] * s[1][2] - s[1][1] * s[0][2]);
}

int32_t Trunc(float f) {
  // Converting NaN, an infinity or a float outside the int32 range is undefined in C++, so these
  // become INT32_MIN. As an index that is negative, and as flags it has bits 0 and 1 clear.
  return std::isfinite(f) && std::fabs(f) < 2147483648.0f ? static_cast<int32_t>(f) : INT32_MIN;
}

// A zero vector gives NaN in every component, because 0 is multiplied by infinity.
D3 N(const D3& v) { return v * (1.0 / Length(v)); }

}  // namespace

DM Inverse(const DM& a) {
  // cofactor C(row, col) = (-1)^(row + col) · minor; inverse(row, col) = C(col, row) / det
  double det = 0;
  // The determinant is expanded along row 0, with signs alternating by column.
  for (int col = 0; col < 4; ++col) det += a.m[col][0] * ((col % 2 == 0) ? 1 : -1) * Minor(a, 0, col);
  DM r{};
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col)
      r.m[col][row] = (((row + col) % 2 == 0) ? 1 : -1) * Minor(a, col, row) * (1.0 / det);
  return r;
}

// The point's fourth coordinate is taken as 1 and no division follows, so this fits matrices whose
// bottom row is 0 0 0 1.
D3 Point(const DM& a, const D3& p) {
  return D3{a.m[0][0] * p.x + a.m[1][0] * p.y + a.m[2][0] * p.z + a.m[3][0],
            a.m[0][1] * p.x + a.m[1][1] * p.y + a.m[2][1] * p.z + a.m[3][1],
            a.m[0][2] * p.x + a.m[1][2] * p.y + a.m[2][2] * p.z + a.m[3][2]};
}

D3 Translation(const DM& a) { return D3{a.m[3][0], a.m[3][1], a.m[3][2]}; }

Transform FromRecord(const BlittableTransform& t) {
  Transform r;
  r.localPosition = ToD3(t.localPosition);
  r.localRotation = ToDQ(t.localRotation);
  r.localScale = ToD3(t.localScale);
  const float4* c[4] = {&t.localToWorld.c0, &t.localToWorld.c1, &t.localToWorld.c2, &t.localToWorld.c3};
  for (int col = 0; col < 4; ++col) {
    r.world.m[col][0] = c[col]->x;
    r.world.m[col][1] = c[col]->y;
    r.world.m[col][2] = c[col]->z;
    // The record's fourth components hold a rotation, so the usual bottom row 0 0 0 1 is put back
    // here and the rotation is read separately below.
    r.world.m[col][3] = col == 3 ? 1.0 : 0.0;
  }
  r.rotation = DQ{t.localToWorld.c0.w, t.localToWorld.c1.w, t.localToWorld.c2.w, t.localToWorld.c3.w};
  return r;
}

D3 LossyScale(const Transform& t) {
  // Taking translation and rotation out from the left leaves the scale. Only the diagonal is read,
  // so shear is dropped.
  const DM m = Multiply(Inverse(Trs(Translation(t.world), t.rotation, D3{1, 1, 1})), t.world);
  return D3{m.m[0][0], m.m[1][1], m.m[2][2]};
}

double MaxScale(const Transform& t) {
  const D3 s = LossyScale(t);
  // Absolute values let a mirrored axis count by its size: (1, -3, 2) gives 3.
  return std::fmax(std::fmax(std::fabs(s.x), std::fabs(s.y)), std::fabs(s.z));
}

DQ FromTo(const D3& from, const D3& to) {
  const DQ identity{0, 0, 0, 1};
  // A zero vector has no direction, so no turn is made and the divisions by length below are
  // avoided.
  if (Dot(from, from) == 0 || Dot(to, to) == 0) return identity;
  const D3 f = from * (1.0 / Length(from));
  const D3 t = to * (1.0 / Length(to));
  const double d = Dot(f, t);
  // Rounding can push d slightly above 1, where acos gives NaN, and parallel vectors have no cross
  // product to normalise.
  if (d >= 1) return identity;
  // Opposite vectors leave the turning axis open, so one at right angles to f is taken from the x
  // axis, or from the y axis when f lies almost along x. With w close to 0 the result is about a
  // half turn.
  if (d <= -1) {
    D3 axis = Cross(f, D3{1, 0, 0});
    if (Dot(axis, axis) < 0.0001) axis = Cross(f, D3{0, 1, 0});
    axis = axis * (1.0 / Length(axis));
    return DQ{axis.x, axis.y, axis.z, -4.371139e-08};
  }
  const double angle = std::acos(d);
  const D3 axis = N(Cross(f, t));
  const double s = std::sin(angle / 2);
  // From x to y, d is 0 and the angle a quarter turn, so the result is (0, 0, 0.7071, 0.7071).
  return DQ{axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2)};
}

// Kinds are cut toward zero before the test, so 4.9 passes as 4, while NaN becomes INT32_MIN and
// fails.
bool ValidColliderKind(float kind) { return Trunc(kind) >= 0 && Trunc(kind) <= 4; }
bool ValidAngleLimitKind(float kind) { return Trunc(kind) >= 0 && Trunc(kind) <= 3; }

// Returns true with the corrected tail in newNextTail when the joint hits the collider; otherwise
// returns false with newNextTail at zero. Kinds 0 and 1 push out of a sphere, 2 pushes off a
// plane, and 3 and 4 hold the tail inside a sphere or capsule.
bool TryCollide(const BlittableJointImmutable& logic, const BlittableJointMutable& joint, const D3& head,
                const BlittableCollider& collider, const Transform& colliderTransform, double maxColliderScale,
                const D3& colliderWorldTail, const D3& colliderWorldPosition, const D3& nextTail, D3& newNextTail) {
  newNextTail = D3{0, 0, 0};
  const double jr = joint.radius, cr = collider.radius, length = logic.length;
  // Moves the tail to the sphere's surface and then back to the bone length from head, so length
  // wins over exact distance. With head at the origin, length 1, centre (1, 0, 0), r = 0.5 and
  // tail (1, 0.3, 0), p is (1, 0.5, 0) and the result about (0.894, 0.447, 0).
  auto pushOut = [&](const D3& centre) {
    const double r = cr * maxColliderScale + jr;
    const D3 d = nextTail - centre;
    if (r * r < Dot(d, d)) return false;
    const D3 p = centre + N(d) * r;
    newNextTail = head + N(p - head) * length;
    return true;
  };
  const DM& m = colliderTransform.world;
  switch (Trunc(collider.colliderType)) {
    case 0:
      return pushOut(colliderWorldPosition);
    case 1: {
      const D3 a = colliderWorldPosition, b = colliderWorldTail, axis = b - a;
      // Equal end points would make the division by len fail, so the capsule is handled as a
      // sphere at a.
      if (Dot(axis, axis) == 0) return pushOut(a);
      const double len = Length(axis);
      const D3 u = axis * (1.0 / len);
      // This is the distance along the axis to the point nearest head; values outside 0 to len
      // pick the end a or b.
      const double t = Dot(head - a, u);
      return pushOut(t <= 0 ? a : t >= len ? b : a + u * t);
    }
    case 2: {
      const D3 p = Point(m, ToD3(collider.offset));
      const D3 tail = ToD3(collider.tail);
      // The collider's tail is used as a direction here: it goes through the three matrix axes
      // without the translation and gives the plane's world normal.
      const D3 n = N(D3{m.m[0][0], m.m[0][1], m.m[0][2]} * tail.x + D3{m.m[1][0], m.m[1][1], m.m[1][2]} * tail.y +
                     D3{m.m[2][0], m.m[2][1], m.m[2][2]} * tail.z);
      // A negative s is how deep the joint's sphere lies below the plane. With the tail 0.1 above
      // it and jr = 0.3, s is -0.2 and the tail moves 0.2 along n. A NaN also leaves through the
      // return below.
      const double s = Dot(nextTail - p, n) - jr;
      if (!(s < 0)) return false;
      newNextTail = nextTail - n * s;
      return true;
    }
    case 3: {
      const D3 d = nextTail - Point(m, ToD3(collider.offset));
      // This is the room left inside the sphere. With cr = 1, jr = 0.2 and a distance of 1.1, s is
      // -0.3 and the tail is pulled back to a distance of 0.8.
      const double s = (cr - jr) - Length(d);
      if (!(s < 0)) return false;
      newNextTail = nextTail + N(d) * s;
      return true;
    }
    case 4: {
      const D3 a = Point(m, ToD3(collider.offset)), b = Point(m, ToD3(collider.tail)), axis = b - a;
      D3 d = nextTail - a;
      const double t = Dot(d, axis);
      // Because axis is not normalised, t is compared with its squared length. Before a, d stays
      // measured from a; along the segment the part parallel to the axis is removed; past b, d is
      // measured from b.
      if (t >= 0) d = t <= Dot(axis, axis) ? d - axis * (t / Dot(axis, axis)) : d - axis;
      const double s = (cr - jr) - Length(d);
      if (!(s < 0)) return false;
      newNextTail = nextTail + N(d) * s;
      return true;
    }
    default:
      return false;
  }
}

D3 Apply(const BlittableJointImmutable& logic, const BlittableJointMutable& joint, const DQ& parentRotation,
         const D3& head, const D3& nextTail) {
  const int32_t kind = Trunc(joint.anglelimitType);
  if (kind == 0 || kind < 0 || kind > 3) return nextTail;
  const D3 a = ToD3(logic.boneAxis);
  // This rotation takes the y axis to the bone axis: for a = (1, 0, 0) it is the normalised (0, 0,
  // -1, 1). When a points almost along -y that quaternion would vanish, so a half turn about x is
  // used.
  const DQ bone = 1 + a.y < 1e-08 ? DQ{1, 0, 0, 0} : Normalize(DQ{a.z, 0, -a.x, 1 + a.y});
  const DQ frame =
      Multiply(Multiply(Multiply(parentRotation, ToDQ(logic.localRotation)), bone), ToDQ(joint.anglelimitSpaceOffset));
  // In this frame the limits are measured from the y axis, and v is a unit direction.
  D3 v = Rotate(Inverse(frame), N(nextTail - head));
  const double a1 = joint.anglelimitAngle1, a2 = joint.anglelimitAngle2;
  if (kind == 1) {
    const double c = std::cos(a1);
    if (v.y < c) {
      // A direction outside the cone gets y = cos(a1), and x and z shrink to keep unit length. For
      // a1 of 60 degrees and v = (1, 0, 0), k is 0.866 and v becomes (0.866, 0.5, 0).
      const double k = std::sqrt((1 - c * c) / (1 - v.y * v.y));
      v = D3{v.x * k, c, v.z * k};
    }
  } else if (kind == 2) {
    // Dropping x first holds the direction in the plane of y and z, like a hinge; the angle from y
    // is limited afterwards.
    D3 w = N(D3{0, v.y, v.z});
    const double c = std::cos(a1);
    if (w.y < c) w = D3{0, c, w.z * std::sqrt((1 - c * c) / (1 - w.y * w.y))};
    v = w;
  } else {
    // Pitch is the angle from y toward z and yaw the lift toward x. They are clamped separately to
    // a1 and a2, in radians, and zero for both rebuilds the y axis.
    double pitch = std::atan2(v.z, v.y), yaw = std::asin(v.x);
    auto sign = [](double x) { return x > 0 ? 1.0 : x < 0 ? -1.0 : 0.0; };
    if (std::fabs(pitch) > a1) pitch = a1 * sign(pitch);
    if (std::fabs(yaw) > a2) yaw = a2 * sign(yaw);
    v = D3{std::sin(yaw), std::cos(yaw) * std::cos(pitch), std::cos(yaw) * std::sin(pitch)};
  }
  // The direction is turned back to world space and set at the full bone length from head,
  // whatever length nextTail had.
  return head + Rotate(frame, v) * static_cast<double>(logic.length);
}

UpdateResult Update(const host::SpringBatch& batch, float deltaTime) {
  UpdateResult out;
  // Starting from copies means that joints and transforms not reached keep their incoming values
  // when the step stops early.
  for (const float3& t : batch.nextTails) out.nextTails.push_back(ToD3(t));
  for (const BlittableTransform& t : batch.transforms) out.transforms.push_back(FromRecord(t));
  out.written.assign(batch.nextTails.size(), false);
  out.headWritten.assign(batch.transforms.size(), false);
  const double dt = deltaTime;
  const DQ identity{0, 0, 0, 1};

  for (const BlittableSpring& s : batch.springs) {
    const int32_t off = s.transformIndexOffset;
    const BlittableModel& model = batch.models[static_cast<size_t>(s.modelIndex)];
    const int32_t flags = Trunc(model.flags);
    const D3 ext = ToD3(model.externalForce);
    for (int32_t j = s.logicSpan.startIndex; j < s.logicSpan.startIndex + s.logicSpan.count; ++j) {
      const BlittableJointImmutable& logic = batch.logics[static_cast<size_t>(j)];
      const BlittableJointMutable& joint = batch.joints[static_cast<size_t>(j)];
      const size_t headIndex = static_cast<size_t>(Trunc(logic.headTransformIndex) + off);
      // This is a working copy; the shared transform changes only at the write-back near the end
      // of the loop.
      Transform h = out.transforms[headIndex];
      const int32_t p = Trunc(logic.parentTransformIndex);
      DQ parentRotation = identity;
      DM parentWorld{};
      if (p >= 0) {
        const Transform& parent = out.transforms[static_cast<size_t>(p + off)];
        parentWorld = parent.world;
        parentRotation = parent.rotation;
        // The parent may have turned earlier in this step, so the head's world values are rebuilt
        // from it instead of taken from the record. A head without a parent keeps its recorded
        // ones.
        h.world = Multiply(parentWorld, Trs(h.localPosition, h.localRotation, h.localScale));
        h.rotation = Multiply(parentRotation, h.localRotation);
      }
      const D3 head = Translation(h.world);
      D3 cur = ToD3(batch.currentTails[static_cast<size_t>(j)]);
      D3 prev = ToD3(batch.prevTails[static_cast<size_t>(j)]);
      DM center{};
      if (s.centerTransformIndex >= 0) {
        center = out.transforms[static_cast<size_t>(s.centerTransformIndex + off)].world;
        // Tails are stored in centre space when there is a centre, so its own movement carries
        // both tails along and adds no inertia.
        cur = Point(center, cur);
        prev = Point(center, prev);
      }
      const double scale = (flags & 2) ? MaxScale(h) : 1.0;
      // This uses the joint's stored local rotation, not the head's current one, so stiffness
      // pulls toward the rest pose.
      const DQ r = Multiply(parentRotation, ToDQ(logic.localRotation));
      const D3 restDir = Rotate(r, ToD3(logic.boneAxis));
      // The last movement is carried on, less the drag: on one axis, with cur = 1.0, prev = 0.8
      // and drag 0.5, the result is 1.1. A drag of 1 removes it.
      const D3 inertia = (cur - prev) * (1.0 - joint.dragForce) + cur;
      const D3 stiff = restDir * (double{joint.stiffnessForce} * dt * scale);
      const D3 external = (ToD3(joint.gravityDir) * joint.gravityPower + ext) * (dt * scale);
      D3 next = external + (stiff + inertia);
      next = head + (next - head) * (logic.length / Length(next - head));
      // An invalid kind ends the whole step before this joint is written; results of earlier
      // joints stay in out.
      if (!ValidAngleLimitKind(joint.anglelimitType)) {
        out.stopped = true;
        return out;
      }
      next = Apply(logic, joint, parentRotation, head, next);
      for (int32_t c = s.colliderSpan.startIndex; c < s.colliderSpan.startIndex + s.colliderSpan.count; ++c) {
        const BlittableCollider& k = batch.colliders[static_cast<size_t>(c)];
        if (!ValidColliderKind(k.colliderType)) {
          out.stopped = true;
          return out;
        }
        // Read from the result, so a collider on a head turned earlier in this step is met at its
        // new place.
        const Transform& t = out.transforms[static_cast<size_t>(Trunc(k.transformIndex) + off)];
        D3 corrected;
        // Each collider gets the tail as corrected by the ones before it, and the angle limit is
        // applied again after a hit, so collider order can change the result.
        if (TryCollide(logic, joint, head, k, t, MaxScale(t), Point(t.world, ToD3(k.tail)),
                       Point(t.world, ToD3(k.offset)), next, corrected))
          next = Apply(logic, joint, parentRotation, head, corrected);
      }
      // The tail goes back to centre space through the inverse of the same matrix that brought cur
      // and prev out of it.
      out.nextTails[static_cast<size_t>(j)] = s.centerTransformIndex >= 0 ? Point(Inverse(center), next) : next;
      out.written[static_cast<size_t>(j)] = true;

      // The shortest turn from the rest direction to the new tail direction is laid on top of the
      // rest rotation, giving the head's new world rotation.
      const DQ q = Multiply(FromTo(restDir, next - head), r);
      if (p >= 0) {
        // Taking the parent's rotation off gives the local one; normalising removes rounding drift
        // before the matrix is rebuilt from it.
        h.localRotation = Normalize(Multiply(Inverse(parentRotation), q));
        h.world = Multiply(parentWorld, Trs(h.localPosition, h.localRotation, h.localScale));
      } else {
        h.localRotation = q;
        const D3 position = Translation(h.world);
        // Without a parent, local and world rotation are the same, so the matrix is rebuilt around
        // the position the head already had.
        h.world = Trs(position, q, h.localScale);
      }
      h.rotation = q;
      // With bit 0 set the tails are still computed, but the heads stay as they were, and later
      // joints see them unturned.
      if (!(flags & 1)) {
        out.transforms[headIndex] = h;
        out.headWritten[headIndex] = true;
      }
    }
  }
  return out;
}

}  // namespace rerez::ref::springbone
