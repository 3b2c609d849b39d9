#include "online/game_controller_pvp.h"

#include "match/coin_reward.h"
#include "platform/animation.h"
#include "profile/resource_storage.h"
#include "sound/music_controller.h"

namespace qf {

namespace {

using I = std::int32_t;

void Show(Text* label, const std::string& text) {
  if (label) label->SetText(text);
}

// Player 1 and player 2 are the peers numbered 1 and 2; any other number has no seat.
bool IsPlayer(int peer) { return peer == 1 || peer == 2; }

}  // namespace

void GameControllerPVP::Awake() {
  musicController = engine().FindObjectOfType<MusicController>(true);
  resourceStorage = engine().FindObjectOfType<ResourceStorage>(true);
  emojisTransforms = {emojiTransform1, emojiTransform2};
  view_ = GetComponent<NetworkView>();
  RegisterCalls();
  if (NetworkObjects* net = engine().network()) Listen(net->peerLeft, [this](const PeerInfo&) { EarlyGameOver(); });
}

void GameControllerPVP::RegisterCalls() {
  if (!view_) return;
  const auto all = RpcTarget::All;
  view_->OnRpc<>("StartTheGame", all, [this](const RpcCall&) { StartTheGame(); });
  // A profile is taken only from the peer whose seat it is.
  view_->OnRpc<I, I, I, I, I, I, std::string>(
      "SetPlayer1", all, [this](const RpcCall& c, I b, I f, I h, I k, I r, I v, const std::string& nick) {
        if (c.from == 1) SetPlayer1(b, f, h, k, r, v, nick);
      });
  view_->OnRpc<I, I, I, I, I, I, std::string>(
      "SetPlayer2", all, [this](const RpcCall& c, I b, I f, I h, I k, I r, I v, const std::string& nick) {
        if (c.from == 2) SetPlayer2(b, f, h, k, r, v, nick);
      });
  view_->OnRpc<>("StartDraw", all, [this](const RpcCall&) { StartDraw(); });
  view_->OnRpc<std::string>("GetTheAnswer", all, [this](const RpcCall&, const std::string& a) { GetTheAnswer(a); });
  // A peer may claim a point for itself only.
  view_->OnRpc<I>("PlayerPoint", all, [this](const RpcCall& c, I actor) {
    if (actor == c.from && IsPlayer(actor)) PlayerPoint(actor);
  });
  view_->OnRpc<>("ThatsToBad", all, [this](const RpcCall& c) {
    if (IsPlayer(c.from)) ThatsToBad();
  });
  view_->OnRpc<>("AllWrongResults", all, [this](const RpcCall&) { AllWrongResults(); });
  view_->OnRpc<>("TheGameIsOver", all, [this](const RpcCall&) { TheGameIsOver(); });
}

void GameControllerPVP::FixedUpdate() {
  RoomService* room = engine().room();
  if (view_ && room && room->InRoom() && room->PlayerCount() == kPlayers && !hasStarted)
    view_->Rpc("StartTheGame", RpcTarget::All);
  if (answersCounter == 2) {
    answersCounter = 0;
    if (view_) view_->Rpc("AllWrongResults", RpcTarget::All);
  }
}

void GameControllerPVP::EarlyGameOver() {
  // Past the last round the duel is over: a rival leaving then changes nothing.
  if (roundsToPlay <= 0) return;
  Show(screenText, "The rival is Disconnected");
  if (homeButton) homeButton->SetActive(true);
}

// ---- players ----------------------------------------------------------------

void GameControllerPVP::SetPlayer1(I bodyP, I faceP, I hairP, I kitP, I emoticonR, I emoticonF,
                                   const std::string& nick) {
  SetPlayer(1, {bodyP, faceP, hairP, kitP, emoticonR, emoticonF}, nick);
}

void GameControllerPVP::SetPlayer2(I bodyP, I faceP, I hairP, I kitP, I emoticonR, I emoticonF,
                                   const std::string& nick) {
  SetPlayer(2, {bodyP, faceP, hairP, kitP, emoticonR, emoticonF}, nick);
}

void GameControllerPVP::SetPlayer(int number, const std::array<I, 6>& info, const std::string& nick) {
  if (!FitsCatalogue(info)) return;  // an index outside the images leaves the seat as it was
  const std::size_t k = static_cast<std::size_t>(number - 1);
  (number == 1 ? infoPlayer1 : infoPlayer2) = info;
  playersNickName[k] = nick;
  // The name shown is the one the room service knows, not the one the call carried.
  if (RoomService* room = engine().room())
    if (auto peer = room->PeerByNumber(number)) Show(number == 1 ? nickPlayer1 : nickPlayer2, peer->nickname);
  if (GameObject* avatar = number == 1 ? avatarController1 : avatarController2)
    if (auto* display = avatar->GetComponent<NetworkView>())
      display->Rpc("UpdateAvatar", RpcTarget::All, {info[0], info[1], info[2], info[3]});
  ShowEmoji(emojisTransforms[k], info[4]);
}

bool GameControllerPVP::FitsCatalogue(const std::array<I, 6>& info) const {
  if (!resourceStorage) return true;
  const ResourceStorage& c = *resourceStorage;
  return c.HasParts(info[0], info[1], info[2], info[3]) && ResourceStorage::Has(c.emojis, info[4]) &&
         ResourceStorage::Has(c.emojis, info[5]);
}

void GameControllerPVP::ShowEmoji(Image* slot, I emoji) {
  if (slot && resourceStorage) slot->SetSprite(ResourceStorage::Entry(resourceStorage->emojis, emoji));
}

void GameControllerPVP::PlayEmojiClip(Image* slot, const char* clip) {
  if (!slot) return;
  if (auto* clips = slot->gameObject().GetComponent<Animation>()) clips->Play(clip);
}

// ---- the calls --------------------------------------------------------------

void GameControllerPVP::StartTheGame() {
  if (hasStarted) return;
  hasStarted = true;
  StartCoroutine(StartGame());
}

void GameControllerPVP::StartDraw() { StartCoroutine(DrawPhase()); }

void GameControllerPVP::GetTheAnswer(const std::string& theNewAnswer) {
  theAnswer = theNewAnswer;
  pickPhase = true;
}

void GameControllerPVP::PlayerPoint(I actor) {
  if (!pickPhase || !IsPlayer(actor)) return;
  pickPhase = false;
  const std::size_t k = static_cast<std::size_t>(actor - 1);
  playersPoints[k] = playersPoints[k] + 1;
  Show(scoreTexts[k], std::to_string(playersPoints[k]));
  PlayEmojiClip(emojisTransforms[k], "EmojiRound");
  roundWinner = playersNickName[k];
  StartCoroutine(RoundResults());
  EndingRound.Raise(*this);
}

void GameControllerPVP::ThatsToBad() {
  if (pickPhase) answersCounter = answersCounter + 1;
}

void GameControllerPVP::AllWrongResults() { StartCoroutine(WrongResults()); }

void GameControllerPVP::TheGameIsOver() { StartCoroutine(GameOver()); }

void GameControllerPVP::GameResults(const std::string& results) {
  Show(screenText, results);
  if (homeButton) homeButton->SetActive(true);
}

// ---- the timed sequences ----------------------------------------------------

Routine GameControllerPVP::StartGame() {
  Show(screenText, "Ready?");
  co_await Wait(2.0f);
  Show(screenText, "Go!");
  co_await Wait(1.0f);
  if (view_) view_->Rpc("StartDraw", RpcTarget::All);
}

Routine GameControllerPVP::DrawPhase() {
  answersCounter = 0;
  // At 0 or below: a round both players answer wrongly counts down twice, so
  // the count can step past 0, and the duel must end all the same.
  if (roundsToPlay <= 0) {
    if (view_) view_->Rpc("TheGameIsOver", RpcTarget::All);
    co_return;
  }
  Show(screenText, "Draw Phase");
  StartNewRound.Raise(*this);
  co_await Wait(1.0f);
  Show(screenText, " ");
  NewCard.Raise(*this);
}

Routine GameControllerPVP::RoundResults() {
  roundsToPlay = roundsToPlay - 1;
  Show(screenText, "Point to " + roundWinner);
  co_await Wait(1.5f);
  if (view_) view_->Rpc("StartDraw", RpcTarget::All);
}

Routine GameControllerPVP::WrongResults() {
  roundsToPlay = roundsToPlay - 1;
  Show(screenText, "No points");
  co_await Wait(1.5f);
  if (view_) view_->Rpc("StartDraw", RpcTarget::All);
}

Routine GameControllerPVP::GameOver() {
  Show(screenText, "The Winner is... ");
  std::string textWinner = " ";
  const I p1 = playersPoints[0], p2 = playersPoints[1];
  const int ending = p1 > p2 ? 1 : p1 < p2 ? 2 : 3;
  if (ending == 1) textWinner = playersNickName[0] + " is the Champion!";
  if (ending == 2) textWinner = playersNickName[1] + " is the Champion!";
  if (ending == 3) textWinner = "Tie!";
  co_await Wait(1.5f);

  GameResults(textWinner);
  float f1 = 0.2f, f2 = 0.2f;
  if (ending == 3) {
    if (musicController) musicController->PlayEnding();
  } else {
    Image* slot = ending == 1 ? emojiTransform1 : emojiTransform2;
    ShowEmoji(slot, (ending == 1 ? infoPlayer1 : infoPlayer2)[5]);
    PlayEmojiClip(slot, "EmojiFinal");
    if (musicController) musicController->PlayVictory();
    f1 = ending == 1 ? 0.5f : 0.1f;
    f2 = ending == 1 ? 0.1f : 0.5f;
  }
  const int c1 = CoinReward(p1, f1);
  const int c2 = CoinReward(p2, f2);
  ShowCoinReward(coinsText1, c1);
  ShowCoinReward(coinsText2, c2);
  finalCoinsRewards = {c1, c2};
  IsGameOver.Raise(*this);
}

}  // namespace qf
