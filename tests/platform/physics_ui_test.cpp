// Ray tests from the camera, and the UI models' rules.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/ui.h"

namespace qf {
namespace {

struct SceneWithCamera : ::testing::Test {
  Engine engine;
  Camera* camera = nullptr;
  void SetUp() override {
    engine.RegisterScene("T", [&](Engine& e) {
      GameObject& cam = e.CreateObject("Main Camera");
      cam.SetLocalPosition({0, 5, -5});
      cam.SetLocalRotation(Quat::Euler(45, 0, 0));  // looks down at the table
      camera = &cam.AddComponent<Camera>();
    });
    engine.LoadSceneNow("T");
  }
  Collider& Add(const char* name, Vec3 at, bool box) {
    GameObject& o = engine.CreateObject(name);
    o.SetLocalPosition(at);
    if (box) return o.AddComponent<BoxCollider>(Vec3{0.5f, 0.5f, 0.5f});
    return o.AddComponent<SphereCollider>(0.25f);
  }
};

TEST_F(SceneWithCamera, RayFromWhereAnObjectIsDrawnHitsItAndTheNearestWins) {
  Collider& far = Add("far", {0, 0, 1}, true);
  Collider& near = Add("near", {-2, 0, 0}, false);
  Collider& side = Add("side", {2, 0, 0}, true);
  for (Collider* c : {&far, &side}) {
    auto screen = camera->WorldToScreenPoint(c->WorldCenter());
    ASSERT_TRUE(screen);
    auto hit = engine.Raycast(camera->ScreenPointToRay(*screen));
    ASSERT_TRUE(hit);
    EXPECT_EQ(&hit->object(), &c->gameObject());
  }
  // "near" stands between the camera and "far" along the same line of sight.
  const Vec3 lineOfSight = Lerp(camera->gameObject().position(), far.WorldCenter(), 0.6f);
  near.gameObject().SetLocalPosition(lineOfSight);
  auto hit = engine.Raycast(camera->ScreenPointToRay(*camera->WorldToScreenPoint(far.WorldCenter())));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object().name(), "near");
  near.gameObject().SetActive(false);
  hit = engine.Raycast(camera->ScreenPointToRay(*camera->WorldToScreenPoint(far.WorldCenter())));
  EXPECT_EQ(hit->object().name(), "far");
  EXPECT_FALSE(engine.Raycast(camera->ScreenPointToRay({0, 0})));
}

TEST_F(SceneWithCamera, RotatedAndScaledBoxIsHitOnlyInsideItsShape) {
  Collider& box = Add("box", {0, 0, 0}, true);
  box.gameObject().SetLocalRotation(Quat::AxisAngle({0, 1, 0}, 45));
  box.gameObject().SetLocalScale({4, 1, 1});
  // The long axis (local x, 2 units long) turns towards (1, 0, -1).
  const Ray down{{0.6f, 5, -0.6f}, {0, -1, 0}};
  EXPECT_TRUE(engine.Raycast(down));
  const Ray beside{{0.6f, 5, 0.6f}, {0, -1, 0}};
  EXPECT_FALSE(engine.Raycast(beside));
}

TEST_F(SceneWithCamera, InputFieldLimitCountsCharactersNotBytes) {
  auto& field = engine.CreateObject("field").AddComponent<InputField>();
  field.characterLimit = 3;
  EXPECT_TRUE(field.Type("é"));
  EXPECT_TRUE(field.Type("ñ"));
  EXPECT_TRUE(field.Type("a"));
  EXPECT_FALSE(field.Type("b"));
  EXPECT_EQ(field.text(), "éña");
  field.SetText("abcdef");
  EXPECT_EQ(field.text(), "abc");
}

TEST_F(SceneWithCamera, ButtonPressIsRefusedWhenHiddenOrNotInteractable) {
  GameObject& o = engine.CreateObject("button");
  auto& button = o.AddComponent<Button>();
  int presses = 0;
  button.onClick.Subscribe([&] { ++presses; });
  EXPECT_TRUE(button.Press());
  button.interactable = false;
  EXPECT_FALSE(button.Press());
  button.interactable = true;
  o.SetActive(false);
  EXPECT_FALSE(button.Press());
  EXPECT_EQ(presses, 1);
}

}  // namespace
}  // namespace qf
