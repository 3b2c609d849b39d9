/*
 * Ties each scene name to the function that builds it, and collects the names of the events the
 * controllers raise. The two jobs share no state: registration hands builders to the engine, while
 * the name list comes from controller objects made only to be read.
 */
#include "scenes/registry.h"

#include <algorithm>

#include "match/game_controller.h"
#include "online/game_controller_pvp.h"
#include "scenes/avatar_scene.h"
#include "scenes/challenge_scene.h"
#include "scenes/demo_scene.h"
#include "scenes/demo_tap_reporter.h"
#include "scenes/demo_ticker.h"
#include "scenes/main_scene.h"
#include "scenes/multiplayer_scene.h"
#include "scenes/shop_scene.h"

namespace qf {

void RegisterScenes(Engine& engine, const DuelLengths& duel) {
  engine.RegisterScene(kMainSceneName, BuildMainScene);
  // The lambda keeps its own copy of the lengths, so the builder does not depend on the caller's
  // `duel` still existing when it runs.
  engine.RegisterScene(kMultiplayerSceneName, [duel](Engine& e) { BuildMultiplayerScene(e, duel); });
  engine.RegisterScene(kDemoSceneName, BuildDemoScene);
  engine.RegisterScene(kAvatarSceneName, BuildAvatarScene);
  engine.RegisterScene(kShopSceneName, BuildShopScene);
  engine.RegisterScene(kChallengeSceneName, BuildChallengeScene);
}

}  // namespace qf

namespace qf {

std::vector<std::string> ControllerEventNames() {
  // Read off the controllers, so each name is written once, where it is raised.
  const GameController game;
  const GameControllerPVP duel;
  const DemoTicker ticker;
  const DemoTapReporter reporter;
  // These six go in unchecked. Only the duel's four names below are compared with the list, so a
  // shared name keeps its first place.
  std::vector<std::string> names = {game.NewCard.name(),       game.SomeoneAnsweredCorrectly.name(),
                                    game.StartNewRound.name(), ticker.Tick.name(),
                                    ticker.Stopped.name(),     reporter.Tapped.name()};
  // The duel's NewCard and StartNewRound are the offline table's names again.
  for (const std::string& n :
       {duel.NewCard.name(), duel.StartNewRound.name(), duel.EndingRound.name(), duel.IsGameOver.name()})
    if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
  return names;
}

}  // namespace qf
