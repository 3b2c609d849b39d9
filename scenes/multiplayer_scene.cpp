#include "scenes/multiplayer_scene.h"

#include "scenes/main_scene.h"
#include "scenes/scene_parts.h"
#include "scenes/widgets.h"

namespace qf {

// Object names: "Main Camera", "DuelNotice" (label), "Back" (button, loads "Main").
void BuildMultiplayerScene(Engine& engine) {
  engine.CreateObject("Main Camera").AddComponent<Camera>();
  widgets::Label(engine, "DuelNotice", nullptr, {640, 300}, {900, 60}, "The online duel is not open yet", 36);
  scene_parts::SceneButton(engine, "Back", nullptr, {640, 420}, {220, 60}, "Back", kMainSceneName);
}

}  // namespace qf
