#pragma once
// The round loop of an offline match, shared by the scene's controller
// (GameController, or PracticeController where a scene holds that one): a
// chain of timed sequences (start, draw, pick, results, and again until no
// rounds are left, then the match end with its star and coins). Each sequence
// begins the next as its last step, so one chain runs at a time. The table's
// cards, figures, board and opponents follow the one controller their scene
// holds through this class.
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/named_event.h"
#include "platform/ui.h"

namespace qf {

class MusicController;
class PlayerControl;

class OfflineController : public Component {
 public:
  std::string theAnswer;    // the current card's answer, a figure name
  std::string roundWinner;  // who took the last round; never cleared between rounds
  Prefab card;              // the card template, copied once per deal
  NamedEvent<OfflineController> NewCard{"NewCard"};
  NamedEvent<OfflineController> SomeoneAnsweredCorrectly{"SomeoneAnsweredCorrectly"};
  NamedEvent<OfflineController> StartNewRound{"StartNewRound"};
  Text* screenText = nullptr;
  Text* playerPointsText = nullptr;
  std::vector<GameObject*> theIAs;  // the three opponents' seats, each carrying an IA
  GameObject* homeButton = nullptr;
  GameObject* coinsEarned = nullptr;  // its first child carries a text label
  int playerPoints = 0;
  int roundsToPlay = 0;
  bool pickPhase = false;
  MusicController* musicController = nullptr;
  PlayerControl* playerControl = nullptr;

  Vec3 cardPosition{};  // where the template's copies are laid down
  Quat cardRotation{};

  void StartTheGame();
  void PlayerPoint(const std::string& playerName);
  void IAPoint(const std::string& pointToIA);
  void ResetGame();

  // The practice flow, for the controllers that have one: whether it runs,
  // and a pick during it (false when it is not waiting for one).
  virtual bool InPractice() const { return false; }
  virtual bool PracticePoint() { return false; }

  int matchRounds() const { return matchRounds_; }
  int dealtCards() const { return dealtCards_; }

 protected:
  // The stored key of the star that a qualifying win earns.
  virtual const std::string& StarKey() const = 0;
  static void Show(Text* label, const std::string& text) {
    if (label) label->SetText(text);
  }
  void FindMusic();
  void Deal();
  Routine DrawPhase();
  Routine StartGame();
  Routine PickPhase();
  Routine RoundResults();
  Routine GameOver();
  void GameResults(const std::string& results);
  void GameResultsIA(const std::string& results, int iaID);
  void SetStars();
  void EarningCoins();

 private:
  int matchRounds_ = 0;  // roundsToPlay when the match began, for the star rule
  int dealtCards_ = 0;
};

}  // namespace qf
