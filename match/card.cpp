#include "match/card.h"

#include "match/game_controller.h"
#include "menus/fx_controller.h"

namespace qf {

namespace {
constexpr const char* kExitTrigger = "ExitCard";
}

void Card::Awake() {
  gameController = engine().FindObjectOfType<GameController>(true);
  fxController = engine().FindObjectOfType<FXController>(true);
  animator = GetComponent<Animator>();
}

void Card::Start() {
  if (gameController)
    Keep(gameController->SomeoneAnsweredCorrectly.Subscribe([this](GameController& s) { AddToWinner(s); }));
  StartCoroutine(HideCard());
  if (fxController) fxController->PlaySoundByName("FlipCard");
  if (animator)
    Listen(animator->finished, [this](const std::string& trigger) {
      if (trigger == kExitTrigger) Remove();
    });
}

void Card::AddToWinner(GameController&) {
  addToPlayer = Animator::StringToHash(kExitTrigger);
  if (animator && !gameObject().destroyed()) animator->SetTrigger(addToPlayer);
}

Routine Card::HideCard() {
  co_await Wait(6.0f);
  Remove();
}

void Card::Remove() {
  if (gameObject().destroyed()) return;
  gameObject().SetActive(false);
  engine().Destroy(gameObject());
}

}  // namespace qf
