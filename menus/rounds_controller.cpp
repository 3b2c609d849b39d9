#include "menus/rounds_controller.h"

#include "match/game_modes.h"
#include "menus/play_button.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace qf {

void RoundsController::Start() {
  playButton = FindObjectOfType<PlayButton>();
  star = gameObject().GetChild(0);
  // Only ever shows here: the scene decides how the star starts.
  if (star && HasStar(PanelMode(0)->key)) star->SetActive(true);
  MarkChosen();
}

void RoundsController::SetRounds(int index) {
  const GameMode* mode = PanelMode(index);
  if (!playButton || !mode) return;
  playButton->modeKey = mode->key;
  MarkChosen();
  // A mode without rounds or a star keeps the last rounds choice for when the player comes back to it.
  if (mode->play != ModePlay::kRounds) return;
  playButton->roundsCount = mode->rounds;
  if (star) star->SetActive(HasStar(mode->key));
}

void RoundsController::MarkChosen() {
  if (!modeMark || !playButton) return;
  for (std::size_t i = 0; i < modeButtons.size(); ++i) {
    const GameMode* mode = PanelMode(static_cast<int>(i));
    if (!mode || !modeButtons[i] || playButton->modeKey != mode->key) continue;
    modeMark->center = modeButtons[i]->center;
    modeMark->size = modeButtons[i]->size + Vec2{14, 14};
    return;
  }
}

bool RoundsController::HasStar(std::string_view modeKey) const { return engine().prefs().GetInt(modeKey, 0) == 1; }

}  // namespace qf
