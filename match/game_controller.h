#pragma once
// Runs an offline game in one scene: a match of a fixed number of rounds
// against three computer opponents, or an endless practice run. The game moves
// through a chain of timed sequences; each begins the next as its last step,
// so one chain runs at a time.
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/named_event.h"
#include "platform/ui.h"

namespace qf {

class MusicController;
class PlayerControl;

class GameController : public Component {
 public:
  std::string theAnswer;    // the current card's answer, a figure name
  std::string roundWinner;  // who took the last round; never cleared between rounds
  Prefab card;              // the card template, copied once per deal
  NamedEvent<GameController> NewCard{"NewCard"};
  NamedEvent<GameController> SomeoneAnsweredCorrectly{"SomeoneAnsweredCorrectly"};
  NamedEvent<GameController> StartNewRound{"StartNewRound"};
  Text* screenText = nullptr;
  Text* playerPointsText = nullptr;
  std::vector<GameObject*> theIAs;  // the three opponents' seats, each carrying an IA
  GameObject* homeButton = nullptr;
  GameObject* coinsEarned = nullptr;  // its first child carries a text label
  int playerPoints = 0;
  int roundsToPlay = 0;
  std::string keyMode;
  bool pickPhase = false;
  MusicController* musicController = nullptr;
  PlayerControl* playerControl = nullptr;

  Vec3 cardPosition{};  // where the template's copies are laid down
  Quat cardRotation{};

  void Awake() override;
  void StartTheGame();
  void StartPractice();
  void PlayerPoint(const std::string& playerName);
  void IAPoint(const std::string& pointToIA);
  // False when practice is not waiting for a pick (the card was already
  // picked, or none is dealt yet): such a tap is ignored.
  bool PracticePoint();
  void ResetGame();

  int matchRounds() const { return matchRounds_; }
  int dealtCards() const { return dealtCards_; }

 private:
  Routine StartGame();
  Routine StartThePractice();
  Routine DrawPhase();
  Routine DrawPractice();
  Routine PickPhase();
  Routine RoundResults();
  Routine PracticeResults();
  Routine GameOver();
  void Deal();
  void GameResults(const std::string& results);
  void GameResultsIA(const std::string& results, int iaID);
  void SetStars();
  void EarningCoins();

  int matchRounds_ = 0;  // roundsToPlay when the match began, for the star rule
  int dealtCards_ = 0;
  bool practiceAwaitingPick_ = false;  // one pick per dealt practice card
};

}  // namespace qf
