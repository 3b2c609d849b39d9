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

// Sees whether a press got past the UI to the table's ray test this frame.
struct PressProbe : Component {
  int seen = 0;
  void Update() override { seen += engine().input().pointerWentDown; }
};

TEST_F(SceneWithCamera, ABlockingPanelTakesPressesFromWhatIsBeneathButNotFromWhatIsOnIt) {
  int beneath = 0, onTop = 0;
  auto button = [&](const char* name, Vec2 center, int& presses) {
    auto& b = engine.CreateObject(name).AddComponent<Button>();
    b.center = center;
    b.size = {100, 40};
    b.Keep(b.onClick.Subscribe([&presses] { ++presses; }));
  };
  button("beneath", {300, 300}, beneath);
  auto& panel = engine.CreateObject("panel").AddComponent<Panel>();
  panel.center = {400, 300};
  panel.size = {400, 200};
  button("on top", {500, 300}, onTop);
  auto& probe = engine.CreateObject("probe").AddComponent<PressProbe>();
  engine.Frame(1.0 / 60);  // the first frame is drawn before any input counts
  auto pressAt = [&](Vec2 canvas) {
    engine.input().PressAt(engine.CanvasToScreen(canvas));
    engine.input().ReleaseAt(engine.CanvasToScreen(canvas));
    engine.Frame(1.0 / 60);
  };

  pressAt({300, 300});  // a panel that does not block lets it through
  EXPECT_EQ(beneath, 1);
  panel.blocksPresses = true;
  pressAt({300, 300});
  pressAt({400, 350});  // the bare panel: nothing beneath, and not the table either
  EXPECT_EQ(beneath, 1);
  EXPECT_EQ(probe.seen, 0);
  pressAt({500, 300});
  EXPECT_EQ(onTop, 1);
  panel.gameObject().SetActive(false);  // a hidden one blocks nothing
  pressAt({300, 300});
  pressAt({400, 450});
  EXPECT_EQ(beneath, 2);
  EXPECT_EQ(probe.seen, 1);
}

}  // namespace
}  // namespace qf
