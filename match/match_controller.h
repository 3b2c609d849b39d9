#pragma once
// The round loop of an offline match and its end, shared by the controllers
// that run one: "Ready?" and "Go!", then rounds of draw, pick and results
// while rounds are left, then the winner, the star and the coins. The loop is
// a chain of timed sequences; each begins the next as its last step, so one
// chain runs at a time.
//
// A controller derives from it, names the stored key of its star (starKey)
// and calls StartTheGame when its match begins. What differs between
// controllers (a practice flow, the time scale at set-up, where the rounds and
// the key come from) stays in the derived class.
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "platform/named_event.h"
#include "platform/ui.h"

namespace qf {

class MusicController;
class PlayerControl;
class ResultPanel;
struct MatchResult;

class MatchController : public Component {
 public:
  std::string theAnswer;    // the current card's answer, a figure name
  std::string roundWinner;  // who took the last round; never cleared between rounds
  Prefab card;              // the card template, copied once per deal
  NamedEvent<MatchController> NewCard{"NewCard"};
  NamedEvent<MatchController> SomeoneAnsweredCorrectly{"SomeoneAnsweredCorrectly"};
  NamedEvent<MatchController> StartNewRound{"StartNewRound"};
  Text* screenText = nullptr;
  Text* playerPointsText = nullptr;
  std::vector<GameObject*> theIAs;  // the three opponents' seats, each carrying an IA
  GameObject* homeButton = nullptr;
  GameObject* coinsEarned = nullptr;  // its first child carries a text label
  int playerPoints = 0;
  int roundsToPlay = 0;  // counted down by the loop
  bool pickPhase = false;
  MusicController* musicController = nullptr;
  PlayerControl* playerControl = nullptr;
  ResultPanel* resultPanel = nullptr;  // the scene's, if it has one

  Vec3 cardPosition{};  // where the template's copies are laid down
  Quat cardRotation{};

  void Awake() override;  // looks up the scene's music and result panel
  void StartTheGame();
  void PlayerPoint(const std::string& playerName);
  void IAPoint(const std::string& pointToIA);
  void ResetGame();

  // The practice flow, for a controller that has one: whether it runs, and a
  // pick during it (false when it is not waiting for one).
  virtual bool InPractice() const { return false; }
  virtual bool PracticePoint() { return false; }

  // The round's card is out and the round is decided (taken, or its window
  // over): a tap now comes too late. Not so in a draw phase, before its card.
  bool RoundDecided() const { return cardOut_ && !pickPhase; }

  int matchRounds() const { return matchRounds_; }
  int dealtCards() const { return dealtCards_; }

 protected:
  // The stored key under which a won match keeps its star.
  virtual std::string_view starKey() const = 0;
  // Finds the player's seat and shows the points: the first step of any run.
  void PrepareTheTable();
  // Copies the card template and takes its answer.
  void Deal();
  static void Show(Text* label, const std::string& text);

 private:
  Routine StartGame();
  Routine DrawPhase();
  Routine PickPhase();
  Routine RoundResults();
  Routine GameOver();
  void GameResults(const std::string& results);
  void GameResultsIA(const std::string& results, int iaID);
  bool SetStars();  // true when this match earned the star
  void EarningCoins();
  // The result panel, with the winner's seat (none on a tie).
  void ShowResult(const std::string& title, GameObject* winnerSeat, bool starEarned);

  int matchRounds_ = 0;  // roundsToPlay when the match began, for the star rule
  int dealtCards_ = 0;
  bool cardOut_ = false;  // from this round's deal until the next draw phase
};

}  // namespace qf
