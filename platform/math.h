/*
 * Supplies the vector, quaternion and colour arithmetic for placing and turning objects. Rotations
 * are built from an axis and an angle in degrees, combined by multiplication and applied to
 * vectors. Inverse and Rotate count on unit length, which AxisAngle gives for any axis that is not
 * zero.
 */
#pragma once
// Small value types for positions, rotations and colours. Single precision throughout,
// as the game's arithmetic is.
#include <cmath>

namespace qf {

struct Vec2 {
  float x = 0, y = 0;
  friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
  friend bool operator==(Vec2, Vec2) = default;
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
  friend Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
  friend Vec3 operator*(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  friend Vec3 operator/(Vec3 a, Vec3 b) { return {a.x / b.x, a.y / b.y, a.z / b.z}; }
  friend bool operator==(Vec3, Vec3) = default;
};

inline float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
// A zero vector comes back unchanged, which avoids a division by zero.
inline Vec3 Normalized(Vec3 a) {
  float l = Length(a);
  return l > 0 ? a * (1.0f / l) : a;
}
inline Vec3 Lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }

struct Quat {
  float x = 0, y = 0, z = 0, w = 1;

  static Quat Identity() { return {}; }
  // The axis need not be of unit length. 90 degrees about Y gives about (0, 0.707, 0, 0.707).
  static Quat AxisAngle(Vec3 axis, float degrees) {
    float half = degrees * 0.5f * 3.14159265358979f / 180.0f;
    Vec3 a = Normalized(axis) * std::sin(half);
    return {a.x, a.y, a.z, std::cos(half)};
  }
  // Rotation about Z, then X, then Y (degrees), the usual order for scene nodes.
  static Quat Euler(float xDeg, float yDeg, float zDeg) {
    // The rightmost factor acts on a vector first, so Z must stay last in the product.
    return AxisAngle({0, 1, 0}, yDeg) * AxisAngle({1, 0, 0}, xDeg) * AxisAngle({0, 0, 1}, zDeg);
  }
  Quat Inverse() const { return {-x, -y, -z, w}; }
  friend Quat operator*(Quat a, Quat b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
  }
  // Two cross products replace the full product q * v * inverse(q). For 90 degrees about Z and v =
  // (1, 0, 0), t is (0, 1.414, 0), t * w adds (0, 1, 0) and the last term (-1, 0, 0), giving (0,
  // 1, 0).
  Vec3 Rotate(Vec3 v) const {
    Vec3 q{x, y, z};
    Vec3 t = Cross(q, v) * 2.0f;
    return v + t * w + Cross(q, t);
  }
  // Compares components exactly, so q and its negation differ though they turn a vector alike.
  friend bool operator==(Quat, Quat) = default;
};

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(Color, Color) = default;
};

}  // namespace qf
