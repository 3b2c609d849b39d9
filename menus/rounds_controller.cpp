#include "menus/rounds_controller.h"

#include "match/game_modes.h"
#include "menus/play_button.h"
#include "platform/engine.h"

namespace qf {

void RoundsController::Start() {
  playButton = FindObjectOfType<PlayButton>();
  star = gameObject().GetChild(0);
  // Only ever shows here: the scene decides how the star starts.
  if (star && HasStar(PanelMode(0)->key)) star->SetActive(true);
}

void RoundsController::SetRounds(int index) {
  const GameMode* mode = PanelMode(index);
  if (!playButton || !mode) return;
  playButton->modeKey = mode->key;
  // A mode without rounds or a star keeps the last rounds choice for when the player comes back to it.
  if (mode->play != ModePlay::kRounds) return;
  playButton->roundsCount = mode->rounds;
  if (star) star->SetActive(HasStar(mode->key));
}

bool RoundsController::HasStar(std::string_view modeKey) const { return engine().prefs().GetInt(modeKey, 0) == 1; }

}  // namespace qf
