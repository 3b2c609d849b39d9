/*
 * Turns a scene quad into textured screen triangles. QuadPoint maps picture coordinates to the
 * world, StripCount picks how many strips the perspective needs, and ProjectQuad projects the
 * strip corners through the camera with the count it is given.
 */
#include "platform/sdl/perspective.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace qf {

namespace {
constexpr int kMaxStrips = 256;
}

// Scale applies before rotation, position last. At v = 0 a standing quad of height 2 gives local y
// = 2, a flat one z = 1.
Vec3 QuadPoint(const SceneQuad& quad, float u, float v) {
  const float x = (u - 0.5f) * quad.size.x;
  const Vec3 local = quad.flat ? Vec3{x, 0, (0.5f - v) * quad.size.y} : Vec3{x, (1 - v) * quad.size.y, 0};
  return quad.position + quad.rotation.Rotate(local * quad.scale);
}

int StripCount(const Camera& camera, const SceneQuad& quad) {
  const auto top = camera.WorldToScreenPoint(QuadPoint(quad, 0.5f, 0));
  const auto bottom = camera.WorldToScreenPoint(QuadPoint(quad, 0.5f, 1));
  const auto topLeft = camera.WorldToScreenPoint(QuadPoint(quad, 0, 0)),
             topRight = camera.WorldToScreenPoint(QuadPoint(quad, 1, 0));
  const auto bottomLeft = camera.WorldToScreenPoint(QuadPoint(quad, 0, 1)),
             bottomRight = camera.WorldToScreenPoint(QuadPoint(quad, 1, 1));
  // A point that does not project leaves no widths to compare; the finest cut keeps the strips
  // ProjectQuad drops thin.
  if (!top || !bottom || !topLeft || !topRight || !bottomLeft || !bottomRight) return kMaxStrips;
  // The bend of one strip is about a third of the change in width along it.
  const float widthChange = std::fabs(std::hypot(topRight->x - topLeft->x, topRight->y - topLeft->y) -
                                      std::hypot(bottomRight->x - bottomLeft->x, bottomRight->y - bottomLeft->y));
  // End widths of 400 and 310 pixels differ by 90, giving 30 strips; equal widths give 0, raised
  // to 1 below.
  const int n = static_cast<int>(std::ceil(widthChange / 3.0f));
  return std::clamp(n, 1, kMaxStrips);
}

std::vector<ScreenVertex> ProjectQuad(const Camera& camera, const SceneQuad& quad, int strips) {
  std::vector<ScreenVertex> out;
  if (strips < 1) strips = 1;
  out.reserve(static_cast<std::size_t>(strips) * 6);
  auto project = [&](float u, float v) -> std::optional<ScreenVertex> {
    const auto p = camera.WorldToScreenPoint(QuadPoint(quad, u, v));
    if (!p) return std::nullopt;
    return ScreenVertex{*p, {u, v}};
  };
  std::optional<ScreenVertex> topLeft = project(0, 0), topRight = project(1, 0);
  for (int i = 1; i <= strips; ++i) {
    const float v = static_cast<float>(i) / static_cast<float>(strips);
    std::optional<ScreenVertex> bottomLeft = project(0, v), bottomRight = project(1, v);
    if (topLeft && topRight && bottomLeft && bottomRight) {
      out.insert(out.end(), {*topLeft, *topRight, *bottomRight, *topLeft, *bottomRight, *bottomLeft});
    }
    // Neighbouring strips share these exact vertices, so no gap opens between them; a missing
    // corner drops the strips on both sides.
    topLeft = bottomLeft;
    topRight = bottomRight;
  }
  return out;
}

}  // namespace qf
