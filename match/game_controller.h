#pragma once
// Runs an offline game in one scene: a match of a fixed number of rounds
// against three computer opponents (the shared round loop), or an endless
// practice run. The mode menu sets its rounds and mode key.
#include <string>

#include "match/offline_controller.h"

namespace qf {

class GameController : public OfflineController {
 public:
  std::string keyMode;  // the mode the menu started; also the star's key

  void Awake() override;
  void StartPractice();
  bool InPractice() const override { return keyMode == "Practice"; }
  // False when practice is not waiting for a pick (the card was already
  // picked, or none is dealt yet): such a tap is ignored.
  bool PracticePoint() override;

 protected:
  const std::string& StarKey() const override { return keyMode; }

 private:
  Routine StartThePractice();
  Routine DrawPractice();
  Routine PracticeResults();

  bool practiceAwaitingPick_ = false;  // one pick per dealt practice card
};

}  // namespace qf
