#include "menus/play_button.h"

#include "match/game_controller.h"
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
  if (modeKey == "PVP") {
    // The menu stays as it is until the duel's scene replaces it.
    engine().LoadScene("Multiplayer");
    return;
  }
  const bool practice = modeKey == "Practice";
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
