#pragma once
// Runs the online duel on both peers. The host referees: it starts each round,
// deals, judges the answers that reach it (its own player's and the rival's
// claims, first come first served) and sends one decision a round, which both
// peers show and pay alike. Every call is checked against the duel's phase,
// its sender and its round, and dropped when it does not fit. When the rival
// leaves, the one who stays plays the duel to its end: as the host already,
// or as the host the room makes it, taking over the round under way.
#include <array>
#include <cstdint>
#include <string>

#include "match/round_timings.h"
#include "online/duel_lengths.h"
#include "online/duel_state.h"
#include "platform/engine.h"
#include "platform/named_event.h"
#include "platform/network.h"
#include "platform/ui.h"

namespace qf {

class CardOnline;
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
  ResourceStorage* resourceStorage = nullptr;

  void Awake() override;
  void FixedUpdate() override;

  // The controller's own networked object, to which the duel's calls are addressed.
  NetworkView* view() const { return view_; }
  const DuelState& duel() const { return duel_; }
  // The card of this round is on the table.
  void CardLaid() { duel_.LayCard(); }
  // The local player's answer, for the host to judge.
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
  void StartTheGame();
  void StartDraw(std::int32_t round);
  void GetTheAnswer(const std::string& theNewAnswer);
  void PlayerPoint(std::int32_t actor);
  void ThatsToBad(std::int32_t actor);
  void AllWrongResults();
  void TheGameIsOver();
  void GameResults(const std::string& results);

 private:
  void SetPlayer(int number, const std::array<std::int32_t, 6>& info, const std::string& nick);
  bool FitsCatalogue(const std::array<std::int32_t, 6>& info) const;
  void ShowEmoji(Image* slot, std::int32_t emoji);
  void PlayEmojiClip(Image* slot, const char* clip);
  void RegisterCalls();
  bool IsHost() const;
  // Why a call of the host's for `round` in `phase` does not fit now; empty when it does.
  std::string OutOfPlace(const RpcCall& c, std::int32_t round, std::initializer_list<DuelPhase> phases) const;
  void JudgeClaim(int actor, const std::string& figure);
  // Every seat has answered this round wrongly, or has left.
  bool EveryoneAnswered() const;
  // On the host: the duel's next step, where it is the host's to take.
  void Referee();
  void WaitOver(DuelPhase phase, std::int32_t round);
  void AskedRematch(int seat);
  void RivalLeft(const PeerInfo& rival);
  void ConnectionLost();
  void Stop(const std::string& why);
  void ShowButtons(bool home, bool rematch);
  Routine StartGame();
  Routine DrawPhase();
  Routine RoundResults();
  Routine WrongResults();
  Routine GameOver();
  void NextRound();

  DuelState duel_;
  std::array<bool, kPlayers> seated_{};  // the seat's profile has come
  std::array<bool, kPlayers> left_{};    // the seat's player has left the room
  bool met_ = false;                     // the room has held both players
  bool startSent_ = false;               // the host's start of the current duel
  CardOnline* card_ = nullptr;
  NetworkView* view_ = nullptr;
};

}  // namespace qf
