#pragma once
// The camera over the table and ray tests from screen points against colliders.
#include <optional>

#include "platform/math.h"
#include "platform/object.h"

namespace qf {

struct Ray {
  Vec3 origin;
  Vec3 direction;  // unit length
};

class Collider : public Component {
 public:
  void Awake() override;
  ~Collider() override;
  // Distance along the ray to the first hit, if any.
  virtual std::optional<float> Intersect(const Ray& ray) const = 0;
  virtual Vec3 WorldCenter() const = 0;
};

class SphereCollider final : public Collider {
 public:
  explicit SphereCollider(float r = 0.5f, Vec3 c = {}) : center(c), radius(r) {}
  Vec3 center;
  float radius;
  std::optional<float> Intersect(const Ray& ray) const override;
  Vec3 WorldCenter() const override;
};

class BoxCollider final : public Collider {
 public:
  explicit BoxCollider(Vec3 s = {1, 1, 1}, Vec3 c = {}) : center(c), size(s) {}
  Vec3 center;
  Vec3 size;
  std::optional<float> Intersect(const Ray& ray) const override;
  Vec3 WorldCenter() const override;
};

struct RaycastHit {
  Collider* collider = nullptr;
  float distance = 0;
  Vec3 point;
  GameObject& object() const { return collider->gameObject(); }
};

// A perspective camera. Looks along its local +Z, with +Y up.
class Camera final : public Component {
 public:
  float fieldOfView = 60.0f;  // vertical, degrees
  float nearClip = 0.1f;
  float farClip = 100.0f;
  Color backgroundColor{0.1f, 0.1f, 0.15f, 1};

  Ray ScreenPointToRay(Vec2 screen) const;
  // Where a world point is drawn, or nothing when it is behind the camera.
  std::optional<Vec2> WorldToScreenPoint(Vec3 world) const;
};

}  // namespace qf
