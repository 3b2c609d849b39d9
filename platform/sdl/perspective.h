#pragma once
// Scene images seen through the camera. SDL draws textured triangles with
// texture coordinates interpolated on the screen, which bends a picture seen
// in perspective along the triangles' diagonal; cut into strips across its
// depth, each strip's corners are projected exactly and the bend is too small
// to see.
#include <vector>

#include "platform/math.h"
#include "platform/physics.h"

namespace qf {

// An image in the scene: flat ones lie in their object's local XZ plane,
// centred on it, the picture's top edge towards +Z; standing ones are in the
// local XY plane and stand on the object's position, top edge up.
struct SceneQuad {
  Vec3 position;
  Quat rotation;
  Vec3 scale{1, 1, 1};
  Vec2 size{1, 1};
  bool flat = false;
};

struct ScreenVertex {
  Vec2 position;  // screen pixels
  Vec2 uv;        // 0..1 across the picture, v down
};

// The quad as triangles (six vertices a strip). Strips with a corner behind
// the camera are left out.
//
// Within a strip the picture still bends by about the difference between the
// widths of its two ends, so the strips are as many as keep that within a pixel.
int StripCount(const Camera& camera, const SceneQuad& quad);
std::vector<ScreenVertex> ProjectQuad(const Camera& camera, const SceneQuad& quad, int strips);

// The world point of picture coordinates (u, v) on the quad.
Vec3 QuadPoint(const SceneQuad& quad, float u, float v);

}  // namespace qf
