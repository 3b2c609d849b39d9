#include "scenes/registry.h"

#include "match/game_controller.h"
#include "scenes/demo_scene.h"
#include "scenes/demo_tap_reporter.h"
#include "scenes/demo_ticker.h"
#include "scenes/main_scene.h"
#include "scenes/multiplayer_scene.h"

namespace qf {

void RegisterScenes(Engine& engine) {
  engine.RegisterScene(kMainSceneName, BuildMainScene);
  engine.RegisterScene(kMultiplayerSceneName, BuildMultiplayerScene);
  engine.RegisterScene(kDemoSceneName, BuildDemoScene);
}

}  // namespace qf

namespace qf {

std::vector<std::string> ControllerEventNames() {
  // Read off the controllers, so each name is written once, where it is raised.
  const GameController game;
  const DemoTicker ticker;
  const DemoTapReporter reporter;
  return {game.NewCard.name(), game.SomeoneAnsweredCorrectly.name(), game.StartNewRound.name(),
          ticker.Tick.name(),  ticker.Stopped.name(),                 reporter.Tapped.name()};
}

}  // namespace qf
