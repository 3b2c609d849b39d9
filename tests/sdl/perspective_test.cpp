// Scene images seen in perspective: cut into strips, the picture lands where
// the camera sees each of its points.
#include "platform/sdl/perspective.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "platform/engine.h"
#include "platform/physics.h"

namespace qf {
namespace {

class Perspective : public ::testing::Test {
 protected:
  Perspective() {
    GameObject& o = engine.CreateObject("Camera");
    o.SetLocalPosition({0, 5.0f, -4.2f});
    o.SetLocalRotation(Quat::Euler(50, 0, 0));
    camera = &o.AddComponent<Camera>();
  }

  // Where the strips draw picture point (u, v): found in the triangle that
  // holds it in picture coordinates, interpolated on the screen as SDL does.
  static std::optional<Vec2> Drawn(const std::vector<ScreenVertex>& tris, float u, float v) {
    for (std::size_t i = 0; i + 2 < tris.size(); i += 3) {
      const ScreenVertex &a = tris[i], &b = tris[i + 1], &c = tris[i + 2];
      const float d = (b.uv.y - c.uv.y) * (a.uv.x - c.uv.x) + (c.uv.x - b.uv.x) * (a.uv.y - c.uv.y);
      const float wa = ((b.uv.y - c.uv.y) * (u - c.uv.x) + (c.uv.x - b.uv.x) * (v - c.uv.y)) / d;
      const float wb = ((c.uv.y - a.uv.y) * (u - c.uv.x) + (a.uv.x - c.uv.x) * (v - c.uv.y)) / d;
      const float wc = 1 - wa - wb;
      if (wa < -1e-4f || wb < -1e-4f || wc < -1e-4f) continue;
      return a.position * wa + b.position * wb + c.position * wc;
    }
    return std::nullopt;
  }

  float WorstError(const SceneQuad& quad, int strips) const {
    const auto tris = ProjectQuad(*camera, quad, strips);
    float worst = 0;
    for (float u = 0.05f; u < 1; u += 0.15f)
      for (float v = 0.05f; v < 1; v += 0.15f) {
        const auto drawn = Drawn(tris, u, v);
        const auto seen = camera->WorldToScreenPoint(QuadPoint(quad, u, v));
        EXPECT_TRUE(drawn && seen);
        if (!drawn || !seen) return 1e9f;
        worst = std::max(worst, std::hypot(drawn->x - seen->x, drawn->y - seen->y));
      }
    return worst;
  }

  Engine engine;
  Camera* camera = nullptr;
};

TEST_F(Perspective, StripsPutEveryPointOfTheTableWhereTheCameraSeesIt) {
  const SceneQuad table{{0, 0, 0}, Quat::Identity(), {1, 1, 1}, {7.5f, 4.5f}, true};
  EXPECT_GT(WorstError(table, 1), 10.0f);                          // two triangles bend it visibly
  EXPECT_LT(WorstError(table, StripCount(*camera, table)), 1.0f);  // its strips do not
  // A picture facing the camera square on has ends of one width: one strip is exact.
  const SceneQuad facing{{0, 0, 0}, Quat::Euler(50, 0, 0), {1, 1, 1}, {1, 1}, false};
  EXPECT_EQ(StripCount(*camera, facing), 1);
  EXPECT_LT(WorstError(facing, 1), 0.05f);
}

TEST_F(Perspective, StandingImagesStandOnTheirPositionAndFlatOnesLieCentred) {
  const SceneQuad standing{{1, 0, 1}, Quat::Identity(), {1, 1, 1}, {0.9f, 0.9f}, false};
  EXPECT_FLOAT_EQ(QuadPoint(standing, 0.5f, 1).y, 0);     // the picture's bottom edge on the table
  EXPECT_FLOAT_EQ(QuadPoint(standing, 0.5f, 0).y, 0.9f);  // its top edge up
  const SceneQuad flat{{1, 0, 1}, Quat::Identity(), {2, 2, 2}, {0.5f, 0.5f}, true};
  const Vec3 centre = QuadPoint(flat, 0.5f, 0.5f), far = QuadPoint(flat, 0.5f, 0);
  EXPECT_FLOAT_EQ(centre.x, 1);
  EXPECT_FLOAT_EQ(centre.z, 1);
  EXPECT_FLOAT_EQ(far.z, 1.5f);  // the top edge away from the camera, scaled with the object
}

TEST_F(Perspective, WhatLiesBehindTheCameraIsLeftOut) {
  const SceneQuad behind{{0, 0, -20}, Quat::Identity(), {1, 1, 1}, {1, 1}, true};
  EXPECT_TRUE(ProjectQuad(*camera, behind, 8).empty());
  // Reaching from in front to behind: only the strips in front are drawn.
  const SceneQuad across{{0, 5.0f, 0}, Quat::Euler(-90, 0, 0), {1, 1, 1}, {1, 20}, true};
  const auto some = ProjectQuad(*camera, across, 20);
  EXPECT_FALSE(some.empty());
  EXPECT_LT(some.size(), 20u * 6);
}

}  // namespace
}  // namespace qf
