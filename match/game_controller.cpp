/*
 * Adds the practice run to the shared match loop. DrawPractice deals a card and then ends; an
 * accepted pick starts PracticeResults, which starts the next draw. Without a pick the run simply
 * waits, with no time limit. Practice does not open pickPhase, so no points are counted.
 */
#include "match/game_controller.h"

#include "match/game_modes.h"
#include "match/round_timings.h"

namespace qf {

void GameController::Awake() {
  MatchController::Awake();
  engine().SetTimeScale(1);  // a reload after a pause starts unpaused
}

bool GameController::InPractice() const {
  // A key that names no mode counts as not practice.
  const GameMode* mode = FindMode(keyMode);
  return mode && mode->play == ModePlay::kPractice;
}

void GameController::StartPractice() {
  PrepareTheTable();
  for (GameObject* seat : theIAs)
    if (seat) seat->SetActive(false);
  StartCoroutine(StartThePractice());
}

Routine GameController::StartThePractice() {
  Show(screenText, "Practice Mode");
  co_await Wait(kRoundTimings.ready);
  Show(screenText, "Take your time");
  co_await Wait(kRoundTimings.go);
  StartCoroutine(DrawPractice());
}

Routine GameController::DrawPractice() {
  Show(screenText, "Draw Phase");
  StartNewRound.Raise(*this);
  co_await Wait(kRoundTimings.draw);
  Show(screenText, " ");
  Deal();
  // Raised only after Deal, when theAnswer already belongs to the new card.
  practiceAwaitingPick_ = true;
  NewCard.Raise(*this);
}

bool GameController::PracticePoint() {
  if (!practiceAwaitingPick_) return false;
  // Lowered before the event and the results, so a second tap cannot start a second chain of
  // draws.
  practiceAwaitingPick_ = false;
  SomeoneAnsweredCorrectly.Raise(*this);
  StartCoroutine(PracticeResults());
  return true;
}

Routine GameController::PracticeResults() {
  Show(screenText, "The correct answer is " + theAnswer);
  co_await Wait(kRoundTimings.result);
  StartCoroutine(DrawPractice());
}

}  // namespace qf
