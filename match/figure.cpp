/*
 * Turns a pick of one figure into a point, a mark, a clip and a sound. The controller's NewCard
 * event gives the figure the current answer and readies it for another pick. A pick then compares
 * that answer with the object's own name. In a match the controller takes the point and closes the
 * round, while in practice it must first accept the pick.
 */
#include "match/figure.h"

#include "match/figures.h"
#include "match/match_controller.h"
#include "match/pick_mark.h"
#include "sound/fx_controller.h"

namespace qf {

void Figure::Awake() {
  gameController = engine().FindObjectOfType<MatchController>(true);
  fXController = engine().FindObjectOfType<FXController>(true);
  anim = GetComponent<Animation>();
  pickMark = GetComponent<PickMark>();
  figureName = gameObject().name();
}

void Figure::Start() {
  if (!gameController) return;
  Listen(gameController->NewCard, [this](MatchController& s) { OnNewCard(s); });
  // The marks of a round go before the figures take new places.
  Listen(gameController->StartNewRound, [this](MatchController&) {
    if (pickMark) pickMark->Hide();
  });
}

void Figure::PlayerAnswer(const std::string& playerName) {
  if (!gameController) return;
  if (gameController->InPractice()) {
    PracticeAnswer();
    return;
  }
  // Tested before pickPhase, so a tap after the round is decided shows the late mark, while a tap
  // in the draw phase reaches the next test and does nothing.
  if (gameController->RoundDecided()) {
    if (pickMark) pickMark->ShowLate();
    return;
  }
  if (!gameController->pickPhase || alreadyPick) return;
  // The flag belongs to this figure alone: after a wrong pick the player can still try another
  // figure on the same card.
  alreadyPick = true;
  Mark(IsTheAnswer());
  if (IsTheAnswer()) {
    gameController->PlayerPoint(playerName);
    PlayCorrectClip();
    PlaySound("Correct");
  } else {
    PlaySound("Error");
  }
}

bool Figure::IAAnswer(const std::string& iaName) {
  // A refused pick changes nothing, so false means the opponent came too late or chose a wrong
  // figure.
  if (!gameController || !gameController->pickPhase || !IsTheAnswer()) return false;
  gameController->IAPoint(iaName);
  PlayCorrectClip();
  return true;
}

// Needs a controller, which PlayerAnswer has checked. PracticePoint also uses up the pick, so it
// is called just once here.
void Figure::PracticeAnswer() {
  // A pick the practice loop is not waiting for (a second tap on the same card,
  // or one before the first deal) is ignored altogether.
  if (!gameController->PracticePoint()) return;
  Mark(IsTheAnswer());
  if (!IsTheAnswer())
    if (Figure* answer = AnswerFigure()) answer->Mark(true);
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
  if (pickMark) pickMark->Hide();
}

void Figure::Mark(bool correct) {
  if (pickMark) pickMark->Show(correct);
}

Figure* Figure::AnswerFigure() const {
  const auto* board = engine().FindObjectOfType<Figures>();
  if (!board || !theCorrectAnswer) return nullptr;
  for (GameObject* o : board->FigureObjects())
    if (o && o->name() == *theCorrectAnswer) return o->GetComponent<Figure>();
  return nullptr;
}

void Figure::PlayCorrectClip() {
  if (anim) anim->Play(correctAnimName);
}

void Figure::PlaySound(const char* name) {
  if (fXController) fXController->PlaySoundByName(name);
}

}  // namespace qf
