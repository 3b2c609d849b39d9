#pragma once
// Runs an offline game in one scene: a match of a fixed number of rounds
// against three computer opponents (the shared round loop), or an endless
// practice run. The mode menu sets its mode and rounds; the cards, figures,
// board and opponents follow it.
#include <string>
#include <string_view>

#include "match/match_controller.h"

namespace qf {

class GameController : public MatchController {
 public:
  std::string keyMode;  // the mode the menu chose; also the key of its star

  void Awake() override;  // also starts unpaused: a reload after a pause
  void StartPractice();
  // False when practice is not waiting for a pick (the card was already
  // picked, or none is dealt yet): such a tap is ignored.
  bool PracticePoint() override;
  bool InPractice() const override;

 protected:
  std::string_view starKey() const override { return keyMode; }

 private:
  Routine StartThePractice();
  Routine DrawPractice();
  Routine PracticeResults();

  bool practiceAwaitingPick_ = false;  // one pick per dealt practice card
};

}  // namespace qf
