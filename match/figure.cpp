#include "match/figure.h"

#include "match/match_controller.h"
#include "sound/fx_controller.h"

namespace qf {

void Figure::Awake() {
  gameController = engine().FindObjectOfType<MatchController>(true);
  fXController = engine().FindObjectOfType<FXController>(true);
  anim = GetComponent<Animation>();
  figureName = gameObject().name();
}

void Figure::Start() {
  if (gameController) Listen(gameController->NewCard, [this](MatchController& s) { OnNewCard(s); });
}

void Figure::PlayerAnswer(const std::string& playerName) {
  if (!gameController) return;
  if (gameController->InPractice()) {
    PracticeAnswer();
    return;
  }
  if (!gameController->pickPhase || alreadyPick) return;
  alreadyPick = true;
  if (IsTheAnswer()) {
    gameController->PlayerPoint(playerName);
    PlayCorrectClip();
    PlaySound("Correct");
  } else {
    PlaySound("Error");
  }
}

bool Figure::IAAnswer(const std::string& iaName) {
  if (!gameController || !gameController->pickPhase || !IsTheAnswer()) return false;
  gameController->IAPoint(iaName);
  PlayCorrectClip();
  return true;
}

void Figure::PracticeAnswer() {
  // A pick the practice loop is not waiting for (a second tap on the same card,
  // or one before the first deal) is ignored altogether.
  if (!gameController->PracticePoint()) return;
  if (IsTheAnswer()) {
    PlayCorrectClip();
    PlaySound("Correct");
  } else {
    PlaySound("Error");
  }
}

void Figure::OnNewCard(MatchController& sender) {
  theCorrectAnswer = sender.theAnswer;
  alreadyPick = false;
}

void Figure::PlayCorrectClip() {
  if (anim) anim->Play(correctAnimName);
}

void Figure::PlaySound(const char* name) {
  if (fXController) fXController->PlaySoundByName(name);
}

}  // namespace qf
