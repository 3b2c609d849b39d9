#pragma once
// Runs the online duel on each of the two peers alike. There is no referee:
// every step that ends a timed sequence is sent to all peers, and each peer
// runs the next sequence for every such call, its own and the rival's.
#include <array>
#include <cstdint>
#include <string>

#include "platform/engine.h"
#include "platform/named_event.h"
#include "platform/network.h"
#include "platform/ui.h"

namespace qf {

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
  std::array<std::int32_t, kPlayers> finalCoinsRewards{};
  std::string theAnswer;
  std::string roundWinner;
  GameObject* card = nullptr;  // nothing reads it
  NamedEvent<GameControllerPVP> NewCard{"NewCard"};
  NamedEvent<GameControllerPVP> EndingRound{"EndingRound"};
  NamedEvent<GameControllerPVP> StartNewRound{"StartNewRound"};
  NamedEvent<GameControllerPVP> IsGameOver{"IsGameOver"};
  Text* screenText = nullptr;
  GameObject* homeButton = nullptr;  // hidden at first
  std::array<Text*, kPlayers> scoreTexts{};
  std::array<std::int32_t, kPlayers> playersPoints{};
  std::int32_t roundsToPlay = 10;
  std::int32_t answersCounter = 0;
  bool pickPhase = false;
  bool hasStarted = false;
  MusicController* musicController = nullptr;
  ResourceStorage* resourceStorage = nullptr;

  void Awake() override;
  void FixedUpdate() override;

  // The controller's own networked object, to which the duel's calls are addressed.
  NetworkView* view() const { return view_; }

  void EarlyGameOver();
  void SetPlayer1(std::int32_t bodyP, std::int32_t faceP, std::int32_t hairP, std::int32_t kitP, std::int32_t emoticonR,
                  std::int32_t emoticonF, const std::string& nick);
  void SetPlayer2(std::int32_t bodyP, std::int32_t faceP, std::int32_t hairP, std::int32_t kitP, std::int32_t emoticonR,
                  std::int32_t emoticonF, const std::string& nick);
  void StartTheGame();
  void StartDraw();
  void GetTheAnswer(const std::string& theNewAnswer);
  void PlayerPoint(std::int32_t actor);
  void ThatsToBad();
  void AllWrongResults();
  void TheGameIsOver();
  void GameResults(const std::string& results);

 private:
  void SetPlayer(int number, const std::array<std::int32_t, 6>& info, const std::string& nick);
  bool FitsCatalogue(const std::array<std::int32_t, 6>& info) const;
  void ShowEmoji(Image* slot, std::int32_t emoji);
  void PlayEmojiClip(Image* slot, const char* clip);
  void RegisterCalls();
  Routine StartGame();
  Routine DrawPhase();
  Routine RoundResults();
  Routine WrongResults();
  Routine GameOver();

  NetworkView* view_ = nullptr;
};

}  // namespace qf
