#pragma once
// Plays the online duel on each game. The server's referee runs it: it starts
// the duel and each round, deals, judges the claims and sends one decision a
// round, which both games show and pay alike; this controller shows them and
// sends the local player's claims. Every call is checked against the duel's
// phase, its sender (the referee alone) and its round, and dropped when it
// does not fit. When the rival leaves, the duel goes on for the one who stays.
#include <array>
#include <cstdint>
#include <string>

#include "match/round_timings.h"
#include "net/duel_messages.h"
#include "online/duel_lengths.h"
#include "online/duel_state.h"
#include "platform/engine.h"
#include "platform/named_event.h"
#include "platform/network.h"
#include "platform/ui.h"

namespace qf {

class CardOnline;
class FXController;
class PickMark;
class MusicController;
class ResourceStorage;

class GameControllerPVP : public Component {
 public:
  static constexpr int kPlayers = 2;

  // Body, face, hair and kit part indices, round emoji, victory emoji.
  std::array<std::int32_t, 6> infoPlayer1{}, infoPlayer2{};
  GameObject* avatarController1 = nullptr;  // networked avatar displays (scene)
  GameObject* avatarController2 = nullptr;
  Text* nickPlayer1 = nullptr;
  Text* nickPlayer2 = nullptr;
  Image* emojiTransform1 = nullptr;  // with a clip player on its object: "EmojiRound", "EmojiFinal"
  Image* emojiTransform2 = nullptr;
  GameObject* coinsText1 = nullptr;  // hidden at first; its first sub-object has a text label
  GameObject* coinsText2 = nullptr;
  std::array<Image*, kPlayers> emojisTransforms{};
  std::array<std::string, kPlayers> playersNickName;
  GameObject* card = nullptr;  // nothing reads it
  NamedEvent<GameControllerPVP> NewCard{"NewCard"};
  NamedEvent<GameControllerPVP> EndingRound{"EndingRound"};
  NamedEvent<GameControllerPVP> StartNewRound{"StartNewRound"};
  NamedEvent<GameControllerPVP> IsGameOver{"IsGameOver"};
  Text* screenText = nullptr;
  GameObject* homeButton = nullptr;     // hidden at first
  GameObject* rematchButton = nullptr;  // shown at the duel's end
  std::array<Text*, kPlayers> scoreTexts{};
  std::int32_t rounds = DuelLengths{}.rounds;  // of each duel
  RoundTimings timings = kRoundTimings;        // the waits of each duel
  MusicController* musicController = nullptr;
  FXController* fxController = nullptr;  // the decisions' "Correct" and "Error"
  ResourceStorage* resourceStorage = nullptr;

  // How long the rival's leaving stays on the screen before the duel's next text.
  float leftMessageSeconds = 2.0f;

  void Awake() override;
  void FixedUpdate() override;

  // The controller's own networked object, to which the duel's calls are addressed.
  NetworkView* view() const { return view_; }
  const DuelState& duel() const { return duel_; }
  // The card of this round is on the table, with this answer: the pick opens.
  void CardLaid(const std::string& answer);
  // The local player's answer, for the referee to judge.
  void Claim(const std::string& figure);
  // The local player's pick is over, answered or not.
  void CloseLocalPick() { duel_.CloseLocalPick(); }
  // True once a duel: when the local player's reward is to go into the store.
  bool MarkRewardPaid() { return duel_.MarkPaid(); }
  void Rematch();

  void SetPlayer1(std::int32_t bodyP, std::int32_t faceP, std::int32_t hairP, std::int32_t kitP, std::int32_t emoticonR,
                  std::int32_t emoticonF, const std::string& nick);
  void SetPlayer2(std::int32_t bodyP, std::int32_t faceP, std::int32_t hairP, std::int32_t kitP, std::int32_t emoticonR,
                  std::int32_t emoticonF, const std::string& nick);
  void StartTheGame(std::int32_t roundsOfDuel);
  void StartDraw(std::int32_t round);
  void PlayerPoint(std::int32_t actor);
  void ThatsToBad(std::int32_t actor);
  void TooLate(std::int32_t millis);
  void AllWrongResults();
  void TheGameIsOver();
  void GameResults(const std::string& results);

 private:
  void SetPlayer(int number, const std::array<std::int32_t, 6>& info, const std::string& nick);
  bool FitsCatalogue(const std::array<std::int32_t, 6>& info) const;
  void ShowEmoji(Image* slot, std::int32_t emoji);
  void PlayEmojiClip(Image* slot, const char* clip);
  void RegisterCalls();
  // Why a call of the referee's for `round` in `phase` does not fit now; empty when it does.
  std::string OutOfPlace(std::int32_t round, std::initializer_list<DuelPhase> phases) const;
  bool IsLocal(int seat) const;
  // What the local player's claimed figure shows of a decision on it.
  PickMark* ClaimMark() const;
  void SendReady();
  void AskedRematch(int seat);
  void ApplyStanding(net::duel::StandingPhase phase, std::int32_t round, std::int32_t roundsLeft,
                     const std::array<std::int32_t, 2>& points, std::int32_t flip,
                     const std::array<std::int32_t, 4>& holders, std::int32_t answered);
  // The screen's text, unless the rival's leaving is still being read: then it comes after.
  void ShowScreen(const std::string& text);
  void RivalLeft(const PeerInfo& rival);
  void ConnectionLost();
  void Stop(const std::string& why);
  // The round's results: its count down, and what the screen says of it.
  void EndRoundShowing(const std::string& text);
  void ShowButtons(bool home, bool rematch);
  Routine StartGame();
  Routine GameOver();

  DuelState duel_;
  std::array<bool, kPlayers> seated_{};  // the seat's profile has come
  std::array<bool, kPlayers> left_{};    // the seat's player has left the room
  bool met_ = false;                     // the room has held both players
  bool readySent_ = false;               // the referee has been told this game is ready
  double holdScreenUntil_ = 0;           // game time until which the screen keeps the rival's leaving
  std::string heldScreen_;               // the text due after it
  CardOnline* card_ = nullptr;
  NetworkView* view_ = nullptr;
};

}  // namespace qf
