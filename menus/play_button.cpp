#include "menus/play_button.h"

#include "match/game_controller.h"
#include "match/game_modes.h"
#include "platform/engine.h"
#include "sound/music_controller.h"

namespace qf {

void PlayButton::Awake() {
  // The controller sits on the table, which is hidden until a match starts.
  gameController = engine().FindObjectOfType<GameController>(true);
  musicController = FindObjectOfType<MusicController>();
  if (Camera* camera = engine().mainCamera()) cameraTransform = &camera->gameObject();
}

void PlayButton::StartGameWithThisDifficulty() {
  // A key of no mode starts a rounds match under that key.
  const GameMode* mode = FindMode(modeKey);
  if (mode && mode->HasSceneOfItsOwn()) {
    // The menu stays as it is until the mode's scene replaces it.
    engine().LoadScene(mode->scene);
    return;
  }
  const bool practice = mode && mode->play == ModePlay::kPractice;
  if (gameController) {
    if (!practice) gameController->roundsToPlay = roundsCount;
    gameController->keyMode = modeKey;
  }
  // Shown first: the controller's timed sequences cannot begin on a hidden object.
  if (theGame) theGame->SetActive(true);
  if (gameController) {
    if (practice)
      gameController->StartPractice();
    else
      gameController->StartTheGame();
  }
  if (difficultyPanel) difficultyPanel->SetActive(false);
  if (musicController) musicController->PlayBackground();
  if (cameraTransform)
    if (auto* animation = cameraTransform->GetComponent<Animation>()) animation->Play();
}

}  // namespace qf
