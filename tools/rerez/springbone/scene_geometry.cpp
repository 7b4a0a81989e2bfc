// scene_geometry.cpp: world places in double precision and the checks on them.
#include "tools/rerez/springbone/scene_geometry.h"

#include <cfloat>
#include <cmath>

namespace rerez::tool {
namespace {

// the matrix of a local translation, rotation and scale
WorldPlace LocalPlace(const SceneTransform& t) {
  const quaternion r = t.rotation;
  // Each product is widened to double before it is taken, so no precision is lost to float. The
  // rotation must not be all zeros, since the next line divides by this length; (0, 0, 0, 2)
  // becomes the identity.
  const double n = std::sqrt(double{r.x} * r.x + double{r.y} * r.y + double{r.z} * r.z + double{r.w} * r.w);
  const double x = r.x / n, y = r.y / n, z = r.z / n, w = r.w / n;
  const double rotation[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                                 {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                                 {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
  const double scale[3] = {t.scale.x, t.scale.y, t.scale.z};
  const double position[3] = {t.position.x, t.position.y, t.position.z};
  WorldPlace p{};
  for (int row = 0; row < 3; ++row) {
    // Scaling whole columns applies the scale before the rotation, along the transform's own axes:
    // a scale of (2, 1, 1) doubles column 0 and leaves the other two.
    for (int column = 0; column < 3; ++column) p.m[row][column] = rotation[row][column] * scale[column];
    p.m[row][3] = position[row];
  }
  return p;
}

WorldPlace Compose(const WorldPlace& parent, const WorldPlace& local) {
  WorldPlace p{};
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 4; ++column) {
      // The matrices have an implied last row of 0, 0, 0, 1, so the parent's position enters
      // column 3 alone. A parent at x = 10 with a scale of 2 and a child at x = 3 give 10 + 2 * 3
      // = 16.
      double sum = column == 3 ? parent.m[row][3] : 0.0;
      for (int k = 0; k < 3; ++k) sum += parent.m[row][k] * local.m[k][column];
      p.m[row][column] = sum;
    }
  return p;
}

// Also false for NaN, which fails every comparison, and for a double that is finite but too large
// for a float.
bool FloatFinite(double v) { return std::fabs(v) <= FLT_MAX; }

}  // namespace

std::vector<WorldPlace> WorldPlaces(const std::vector<SceneTransform>& transforms, const WorldPlace* attachPlace) {
  std::vector<WorldPlace> places;
  places.reserve(transforms.size());
  for (const SceneTransform& t : transforms) {
    const WorldPlace local = LocalPlace(t);
    // Reads the parent's finished place from the same vector, so a parent's index must be lower
    // than its child's; otherwise this would read past the end.
    if (t.parent >= 0) places.push_back(Compose(places[static_cast<size_t>(t.parent)], local));
    else places.push_back(attachPlace != nullptr ? Compose(*attachPlace, local) : local);
  }
  return places;
}

bool WithinSinglePrecision(const WorldPlace& place) {
  for (const auto& row : place.m)
    for (double v : row)
      if (!FloatFinite(v)) return false;
  return true;
}

bool HasVolume(const WorldPlace& place) {
  const auto& m = place.m;
  // Expanded along the first row of the 3x3 part; the position in column 3 plays no part.
  const double determinant = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                             m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                             m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  // The absolute value lets a mirroring negative scale count as volume. FLT_MIN is about 1.2e-38,
  // so a uniform scale of 0.01 (determinant 1e-6) passes and one of 1e-13 (1e-39) does not.
  return std::fabs(determinant) >= FLT_MIN && FloatFinite(determinant);
}

double WorldLength(const WorldPlace& place, float3 d) {
  double sum = 0;
  for (const auto& row : place.m) {
    // Column 3 is left out because a direction is turned and scaled but not moved: with a scale of
    // 3 on x, (1, 0, 0) has a world length of 3 wherever the transform stands.
    const double v = row[0] * d.x + row[1] * d.y + row[2] * d.z;
    sum += v * v;
  }
  return std::sqrt(sum);
}

std::string BoneFault(const std::vector<SceneTransform>& transforms, const std::vector<WorldPlace>& places, int32_t head,
                      int32_t tail) {
  const SceneTransform& t = transforms[static_cast<size_t>(tail)];
  const std::string names = "'" + t.name + "' and its parent '" + transforms[static_cast<size_t>(head)].name + "'";
  // Tested before the world positions, which would coincide as well, so that the message can name
  // the simpler cause.
  if (t.position.x == 0 && t.position.y == 0 && t.position.z == 0)
    return "'" + t.name + "' sits at the origin of its parent '" + transforms[static_cast<size_t>(head)].name +
           "': a bone of no length has no direction";
  const WorldPlace& a = places[static_cast<size_t>(head)];
  const WorldPlace& b = places[static_cast<size_t>(tail)];
  if (!WithinSinglePrecision(a) || !WithinSinglePrecision(b))
    return "the places of " + names + " in the world are beyond single precision";
  // the length as the host and the update job hold it, between single-precision positions: far
  // from the origin, a short bone can fall within one step of single precision
  double squared = 0;
  for (int row = 0; row < 3; ++row) {
    // Both positions are rounded to float before subtracting. Near 100000000 floats are 8 apart,
    // so a tail one unit from its head rounds onto it and the difference is 0, although the
    // doubles still differ by 1.
    const double d = double{static_cast<float>(b.m[row][3])} - double{static_cast<float>(a.m[row][3])};
    squared += d * d;
  }
  const float length = static_cast<float>(std::sqrt(squared));
  // The square is tested too, because it can fall below the normal floats when the length does
  // not: 1e-20 is a normal float, its square 1e-40 is not. The negated form also refuses NaN.
  if (!(length >= FLT_MIN && length * length >= FLT_MIN))
    return names + " are at the same place in the world (in single precision; or a scale of 0 on the way): a bone "
                   "of no length has no direction";
  return "";
}

std::string ColliderFault(const std::vector<SceneTransform>& transforms, const std::vector<WorldPlace>& places,
                          const SceneCollider& c) {
  const WorldPlace& place = places[static_cast<size_t>(c.transform)];
  const std::string& name = transforms[static_cast<size_t>(c.transform)].name;
  // Applies to all shapes and comes first, so the plane's test below works on a matrix whose
  // entries are finite.
  if (!WithinSinglePrecision(place)) return "the place of '" + name + "' in the world is beyond single precision";
  // the update job divides the world normal by its length
  if (c.shape == REREZ_COLLIDER_PLANE && !(static_cast<float>(WorldLength(place, c.tail)) >= FLT_MIN))
    return "'" + name + "' has a scale of 0 along the plane's normal: the plane has no direction";
  return "";
}

// Rests on the determinant alone, so a single axis scaled to 0 is enough to refuse the centre,
// however large the other two are.
std::string CenterFault(const std::vector<SceneTransform>& transforms, const std::vector<WorldPlace>& places, int32_t center) {
  // the update job keeps the tails in the centre's space through the inverse of its matrix
  if (HasVolume(places[static_cast<size_t>(center)])) return "";
  return "the centre '" + transforms[static_cast<size_t>(center)].name +
         "' has a scale of 0 on an axis in the world (or one beyond single precision): the tails cannot be kept in its space";
}

}  // namespace rerez::tool
