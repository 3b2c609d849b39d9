/*
 * Runs what the cards share: set-up finds the controller, sound player and animator, and the first
 * frame starts the hide timer and listens for the events that take the card away.
 */
#include "match/table_card.h"

#include "match/match_controller.h"
#include "sound/fx_controller.h"

namespace qf {

namespace {
constexpr const char* kExitTrigger = "ExitCard";
}

void TableCard::Awake() {
  gameController = engine().FindObjectOfType<MatchController>(true);
  fxController = engine().FindObjectOfType<FXController>(true);
  animator = GetComponent<Animator>();
}

void TableCard::Start() {
  if (gameController) Listen(gameController->SomeoneAnsweredCorrectly, [this](MatchController& s) { AddToWinner(s); });
  StartCoroutine(HideCard());
  if (fxController) fxController->PlaySoundByName("FlipCard");
  if (animator)
    Listen(animator->finished, [this](const std::string& trigger) {
      // Another trigger's animation may finish too; only the exit one removes the card.
      if (trigger == kExitTrigger) Remove();
    });
}

void TableCard::AddToWinner(MatchController&) {
  addToPlayer = Animator::StringToHash(kExitTrigger);
  // Removal waits for the animation's end.
  if (animator) animator->SetTrigger(addToPlayer);
}

void TableCard::Remove() {
  gameObject().SetActive(false);
  engine().Destroy(gameObject());
}

}  // namespace qf
