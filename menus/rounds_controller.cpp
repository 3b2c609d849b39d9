#include "menus/rounds_controller.h"

#include "menus/play_button.h"
#include "platform/engine.h"

namespace qf {

namespace {
constexpr int kDuelIndex = 3;
constexpr int kPracticeIndex = 4;
}  // namespace

void RoundsController::Start() {
  playButton = FindObjectOfType<PlayButton>();
  star = gameObject().GetChild(0);
  // Only ever shows here: the scene decides how the star starts.
  if (star && HasStar(modeKeys[0])) star->SetActive(true);
}

void RoundsController::SetRounds(int index) {
  if (!playButton) return;
  if (index == kDuelIndex || index == kPracticeIndex) {
    // Neither mode has rounds or a star: the last rounds choice stays for when the player comes back to it.
    playButton->modeKey = modeKeys[static_cast<std::size_t>(index)];
    return;
  }
  if (index < 0 || index >= static_cast<int>(rounds.size())) return;
  const auto i = static_cast<std::size_t>(index);
  playButton->roundsCount = rounds[i];
  playButton->modeKey = modeKeys[i];
  if (star) star->SetActive(HasStar(modeKeys[i]));
}

bool RoundsController::HasStar(const std::string& modeKey) const { return engine().prefs().GetInt(modeKey, 0) == 1; }

}  // namespace qf
