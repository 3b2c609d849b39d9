#include "scenes/challenge_scene.h"

#include "content/art.h"
#include "match/practice_controller.h"
#include "platform/arrangement.h"
#include "scenes/main_scene.h"
#include "scenes/offline_table.h"
#include "scenes/scene_parts.h"
#include "scenes/widgets.h"
#include "sound/music_controller.h"

namespace qf {

// Object names, kept stable for scripts and the trace: the table's (see scenes/main_scene.cpp,
// "table"; here "TheGame" shows from the start, and "Home" and "PauseHome" load "Main"), and
//   "PracticeController" (the controller); "ChallengePanel" with "ChallengeTitle",
//   "ChallengeRules", "ChallengeStar" (shown once the challenge's star is earned), buttons
//   "StartChallenge" and "Back" (loads "Main"); "SoundOff" "SoundOn"; "Main Camera", "Music",
//   "Effects", "Catalogue"

void BuildChallengeScene(Engine& engine) {
  using namespace widgets;
  scene_parts::AddCatalogue(engine);
  scene_parts::AddSound(engine);
  AddTableCamera(engine, kCameraAtTable);

  constexpr const GameMode& mode = ModeOf(kChallengeMode);
  auto& controller = engine.CreateObject("PracticeController").AddComponent<PracticeController>();
  controller.roundsToPlay = mode.rounds;
  controller.starsController = mode.key;
  // Home leads back to the menu, not into another challenge.
  const OfflineTable table = BuildOfflineTable(engine, [&engine] { engine.LoadScene(kMainSceneName); });
  WireTable(controller, table);
  table.root->SetActive(true);

  GameObject& hud = engine.CreateObject("ChallengeHud");
  scene_parts::AddSoundSwitch(engine, &hud, {1130, 40});
  scene_parts::ArrangeSoundSwitch(engine, *table.arrangement, {1130, 40}, kUprightSoundSwitchAt);
  Panel& panel = Box(engine, "ChallengePanel", &hud, {640, 380}, {560, 360}, {0.09f, 0.11f, 0.2f, 0.95f});
  table.arrangement->Move(panel.gameObject(), {640, 380}, {360, 640});
  panel.layer = 10;
  GameObject& intro = panel.gameObject();
  auto onTop = [](Widget& w) -> Widget& {
    w.layer = 11;
    return w;
  };
  onTop(Label(engine, "ChallengeTitle", &intro, {640, 250}, {500, 64}, mode.headline, 48));
  onTop(Label(engine, "ChallengeRules", &intro, {640, 320}, {520, 70}, mode.rules, 24));
  GameObject& star =
      onTop(Picture(engine, "ChallengeStar", &intro, {860, 250}, {56, 56}, art::Of(art::kStar))).gameObject();
  star.SetActive(engine.prefs().GetInt(mode.key, 0) == 1);
  auto* music = engine.FindObjectOfType<MusicController>(true);
  onTop(Press(engine, "StartChallenge", &intro, {640, 410}, {260, 64}, "Start", [&controller, &intro, music] {
    intro.SetActive(false);
    controller.StartTheGame();
    if (music) music->PlayBackground();
  }));
  onTop(scene_parts::SceneButton(engine, "Back", &intro, {640, 490}, {200, 52}, "Back", kMainSceneName));
}

}  // namespace qf
