#include "scenes/registry.h"

#include "scenes/demo_scene.h"
#include "scenes/main_scene.h"
#include "scenes/multiplayer_scene.h"

namespace qf {

void RegisterScenes(Engine& engine) {
  engine.RegisterScene(kMainSceneName, BuildMainScene);
  engine.RegisterScene(kMultiplayerSceneName, BuildMultiplayerScene);
  engine.RegisterScene(kDemoSceneName, BuildDemoScene);
}

}  // namespace qf
