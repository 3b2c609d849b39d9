/*
 * Tests rays against spheres and boxes and converts between screen points and world space for a
 * perspective camera. Colliders enter the engine's register when they awake and leave it when
 * destroyed. A ray from ScreenPointToRay has a unit direction, which the sphere test relies on,
 * and both tests answer with a distance along that ray.
 */
#include "platform/physics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/engine.h"

namespace qf {

void Collider::Awake() { engine().RegisterCollider(*this); }
Collider::~Collider() {
  // Registration happens in Awake, so a collider that never awoke has no entry to take out.
  if (awoken()) engine().UnregisterCollider(*this);
}

std::optional<float> SphereCollider::Intersect(const Ray& ray) const {
  const Vec3 s = gameObject().lossyScale();
  // The largest axis scale wins, so the shape stays a sphere: radius 0.5 under scale (1, 2, -3)
  // gives 1.5.
  const float r = radius * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
  const Vec3 oc = ray.origin - WorldCenter();
  const float b = Dot(oc, ray.direction);
  const float c = Dot(oc, oc) - r * r;
  // A unit direction makes the quadratic's leading factor 1. Starting 5 before the centre with r =
  // 1: b = -5, c = 24, disc = 1, so the hit is at 5 - 1 = 4.
  const float disc = b * b - c;
  if (disc < 0) return std::nullopt;
  const float root = std::sqrt(disc);
  float t = -b - root;
  if (t < 0) t = -b + root;  // the ray starts inside the sphere
  if (t < 0) return std::nullopt;
  return t;
}

Vec3 SphereCollider::WorldCenter() const { return gameObject().TransformPoint(center); }

std::optional<float> BoxCollider::Intersect(const Ray& ray) const {
  // Slab test in the box's own space, so rotation and scale need no special case.
  const GameObject& o = gameObject();
  const Quat inv = o.rotation().Inverse();
  const Vec3 scale = o.lossyScale();
  const Vec3 origin = inv.Rotate(ray.origin - o.position()) / scale - center;
  const Vec3 dir = inv.Rotate(ray.direction) / scale;
  const Vec3 half = size * 0.5f;
  // Starting at 0 rejects boxes wholly behind the origin and makes a ray that starts inside one
  // hit at distance 0.
  float tmin = 0, tmax = std::numeric_limits<float>::max();
  const float os[3] = {origin.x, origin.y, origin.z}, ds[3] = {dir.x, dir.y, dir.z}, hs[3] = {half.x, half.y, half.z};
  for (int i = 0; i < 3; ++i) {
    // A ray parallel to this pair of faces is between them for its whole length or not at all;
    // dividing by its near-zero component would be meaningless.
    if (std::fabs(ds[i]) < 1e-9f) {
      if (os[i] < -hs[i] || os[i] > hs[i]) return std::nullopt;
      continue;
    }
    // For half size 1, origin -5 and direction 1, the ray enters at 4 and leaves at 6.
    float t1 = (-hs[i] - os[i]) / ds[i], t2 = (hs[i] - os[i]) / ds[i];
    if (t1 > t2) std::swap(t1, t2);
    tmin = std::max(tmin, t1);
    tmax = std::min(tmax, t2);
    if (tmin > tmax) return std::nullopt;
  }
  // tmin is in box units along the unnormalised local direction, which keeps the
  // same parameter as the world ray.
  return tmin;
}

Vec3 BoxCollider::WorldCenter() const { return gameObject().TransformPoint(center); }

Ray Camera::ScreenPointToRay(Vec2 screen) const {
  const Vec2 size = engine().screenSize();
  const float aspect = size.x / size.y;
  const float tanHalf = std::tan(fieldOfView * 0.5f * 3.14159265358979f / 180.0f);
  const float nx = (screen.x / size.x) * 2.0f - 1.0f;
  // Screen y grows downwards, so the top edge maps to 1 and the bottom edge to -1.
  const float ny = 1.0f - (screen.y / size.y) * 2.0f;
  const Vec3 local{nx * tanHalf * aspect, ny * tanHalf, 1.0f};
  return {gameObject().position(), Normalized(gameObject().rotation().Rotate(local))};
}

std::optional<Vec2> Camera::WorldToScreenPoint(Vec3 world) const {
  const Vec3 local = gameObject().rotation().Inverse().Rotate(world - gameObject().position());
  // Points level with or behind the camera are dropped before the division by z, which would blow
  // up or mirror them.
  if (local.z <= 1e-6f) return std::nullopt;
  const Vec2 size = engine().screenSize();
  const float aspect = size.x / size.y;
  const float tanHalf = std::tan(fieldOfView * 0.5f * 3.14159265358979f / 180.0f);
  const float nx = local.x / (local.z * tanHalf * aspect);
  const float ny = local.y / (local.z * tanHalf);
  return Vec2{(nx + 1.0f) * 0.5f * size.x, (1.0f - ny) * 0.5f * size.y};
}

}  // namespace qf
