#include "scenes/registry.h"

#include "scenes/avatar_scene.h"
#include "scenes/challenge_scene.h"
#include "scenes/demo_scene.h"
#include "scenes/main_scene.h"
#include "scenes/multiplayer_scene.h"
#include "scenes/shop_scene.h"

namespace qf {

void RegisterScenes(Engine& engine) {
  engine.RegisterScene(kMainSceneName, BuildMainScene);
  engine.RegisterScene(kMultiplayerSceneName, BuildMultiplayerScene);
  engine.RegisterScene(kDemoSceneName, BuildDemoScene);
  engine.RegisterScene(kAvatarSceneName, BuildAvatarScene);
  engine.RegisterScene(kShopSceneName, BuildShopScene);
  engine.RegisterScene(kChallengeSceneName, BuildChallengeScene);
}

}  // namespace qf
