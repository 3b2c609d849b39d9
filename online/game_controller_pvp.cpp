#include "online/game_controller_pvp.h"

#include "match/coin_reward.h"
#include "online/card_online.h"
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

std::size_t Seat(int peer) { return static_cast<std::size_t>(peer - 1); }

}  // namespace

void GameControllerPVP::Awake() {
  musicController = engine().FindObjectOfType<MusicController>(true);
  resourceStorage = engine().FindObjectOfType<ResourceStorage>(true);
  card_ = engine().FindObjectOfType<CardOnline>(true);
  emojisTransforms = {emojiTransform1, emojiTransform2};
  view_ = GetComponent<NetworkView>();
  RegisterCalls();
  if (NetworkObjects* net = engine().network()) {
    Listen(net->peerLeft, [this](const PeerInfo& p) { RivalLeft(p); });
    Listen(net->hostChanged, [this](const PeerInfo&) { Referee(); });
    Listen(net->disconnected, [this](const std::string&) { ConnectionLost(); });
  }
}

bool GameControllerPVP::IsHost() const {
  const RoomService* room = engine().room();
  return room && room->IsHost();
}

std::string GameControllerPVP::OutOfPlace(const RpcCall& c, I round, std::initializer_list<DuelPhase> phases) const {
  const RoomService* room = engine().room();
  if (!room || c.from != room->HostNumber()) return "not from the host";
  if (std::find(phases.begin(), phases.end(), duel_.phase()) == phases.end())
    return std::string("out of phase (") + PhaseName(duel_.phase()) + ")";
  if (round != duel_.round())
    return "for round " + std::to_string(round) + " in round " + std::to_string(duel_.round());
  return {};
}

void GameControllerPVP::RegisterCalls() {
  if (!view_) return;
  using P = DuelPhase;
  const auto all = RpcTarget::All;
  view_->OnGatedRpc<>(
      "StartTheGame", all,
      [this](const RpcCall& c) -> std::string {
        const RoomService* room = engine().room();
        if (!room || c.from != room->HostNumber()) return "not from the host";
        if (duel_.phase() == P::Waiting) return {};
        if (duel_.phase() == P::Ended && duel_.rematchAsked()[0] && duel_.rematchAsked()[1]) return {};
        return std::string("out of phase (") + PhaseName(duel_.phase()) + ")";
      },
      [this](const RpcCall&) { StartTheGame(); });
  // A profile is taken only from the peer whose seat it is, once.
  for (int seat : {1, 2}) {
    view_->OnGatedRpc<I, I, I, I, I, I, std::string>(
        seat == 1 ? "SetPlayer1" : "SetPlayer2", all,
        [this, seat](const RpcCall& c, I, I, I, I, I, I, const std::string&) -> std::string {
          if (c.from != seat) return "not from that seat's peer";
          if (seated_[Seat(seat)]) return "the seat is set";
          return {};
        },
        [this, seat](const RpcCall&, I b, I f, I h, I k, I r, I v, const std::string& nick) {
          SetPlayer(seat, {b, f, h, k, r, v}, nick);
        });
  }
  view_->OnGatedRpc<I>(
      "StartDraw", all,
      [this](const RpcCall& c, I round) -> std::string {
        if (duel_.roundsToPlay() <= 0) return "no rounds left";
        return OutOfPlace(c, round - 1, {P::Intro, P::RoundOver});
      },
      [this](const RpcCall&, I round) { StartDraw(round); });
  view_->OnGatedRpc<std::string, I>(
      "GetTheAnswer", all,
      [this](const RpcCall& c, const std::string& answer, I round) -> std::string {
        if (std::string why = OutOfPlace(c, round, {P::Draw}); !why.empty()) return why;
        if (!duel_.cardLaid() || !card_ || answer != card_->correctAnswer) return "not the answer of the card laid";
        return {};
      },
      [this](const RpcCall&, const std::string& answer, I) { GetTheAnswer(answer); });
  // The host alone judges: a claim names the figure its player tapped.
  view_->OnGatedRpc<I, std::string>(
      "ClaimAnswer", RpcTarget::Host,
      [this](const RpcCall& c, I round, const std::string&) -> std::string {
        if (!IsPlayer(c.from)) return "from a peer without a seat";
        if (duel_.phase() != P::Pick || round != duel_.round()) return "for a round that is over";
        if (duel_.answeredWrong()[Seat(c.from)]) return "that player has answered";
        return {};
      },
      [this](const RpcCall& c, I, const std::string& figure) { JudgeClaim(c.from, figure); });
  view_->OnGatedRpc<I, I>(
      "PlayerPoint", all,
      [this](const RpcCall& c, I actor, I round) -> std::string {
        if (!IsPlayer(actor)) return "for a peer without a seat";
        return OutOfPlace(c, round, {P::Pick});
      },
      [this](const RpcCall&, I actor, I) { PlayerPoint(actor); });
  view_->OnGatedRpc<I, I>(
      "ThatsToBad", all,
      [this](const RpcCall& c, I actor, I round) -> std::string {
        if (!IsPlayer(actor)) return "for a peer without a seat";
        if (std::string why = OutOfPlace(c, round, {P::Pick}); !why.empty()) return why;
        if (duel_.answeredWrong()[Seat(actor)]) return "that player has answered";
        return {};
      },
      [this](const RpcCall&, I actor, I) { ThatsToBad(actor); });
  view_->OnGatedRpc<I>(
      "AllWrongResults", all,
      [this](const RpcCall& c, I round) -> std::string {
        if (std::string why = OutOfPlace(c, round, {P::Pick}); !why.empty()) return why;
        if (!EveryoneAnswered()) return "not every player has answered";
        return {};
      },
      [this](const RpcCall&, I) { AllWrongResults(); });
  view_->OnGatedRpc<>(
      "TheGameIsOver", all,
      [this](const RpcCall& c) -> std::string {
        if (duel_.roundsToPlay() > 0) return "rounds are left";
        return OutOfPlace(c, duel_.round(), {P::RoundOver});
      },
      [this](const RpcCall&) { TheGameIsOver(); });
  view_->OnGatedRpc<>(
      "Rematch", all,
      [this](const RpcCall& c) -> std::string {
        if (!IsPlayer(c.from)) return "from a peer without a seat";
        if (duel_.phase() != P::Ended) return std::string("out of phase (") + PhaseName(duel_.phase()) + ")";
        if (duel_.rematchAsked()[Seat(c.from)]) return "asked already";
        return {};
      },
      [this](const RpcCall& c) { AskedRematch(c.from); });
}

void GameControllerPVP::FixedUpdate() {
  RoomService* room = engine().room();
  if (!room || !room->InRoom() || room->PlayerCount() != kPlayers) return;
  met_ = true;
  if (view_ && IsHost() && duel_.phase() == DuelPhase::Waiting && !startSent_) {
    startSent_ = true;
    view_->Rpc("StartTheGame", RpcTarget::All);
  }
}

// ---- the way out ------------------------------------------------------------

void GameControllerPVP::ShowButtons(bool home, bool rematch) {
  if (homeButton) homeButton->SetActive(home);
  if (rematchButton) rematchButton->SetActive(rematch);
}

void GameControllerPVP::Stop(const std::string& why) {
  duel_.Stop();
  StopAllCoroutines();
  Show(screenText, why);
  ShowButtons(true, false);
}

void GameControllerPVP::RivalLeft(const PeerInfo& rival) {
  if (IsPlayer(rival.number)) {
    left_[Seat(rival.number)] = true;
    if (Text* nick = rival.number == 1 ? nickPlayer1 : nickPlayer2) nick->SetText(rival.nickname + " (left)");
  }
  if (duel_.phase() == DuelPhase::Ended) {
    // No rematch without the rival; the results stay unless a rematch was asked for.
    const RoomService* room = engine().room();
    if (room && IsPlayer(room->LocalNumber()) && duel_.rematchAsked()[Seat(room->LocalNumber())])
      Show(screenText, "The rival left");
    ShowButtons(true, false);
    return;
  }
  if (duel_.phase() == DuelPhase::Waiting) {
    if (met_) Stop("The rival is Disconnected");  // no duel began, and the room takes no one new
    return;
  }
  if (duel_.phase() == DuelPhase::Stopped) return;
  // The duel goes on for the one who stays; the next phase's text replaces the message.
  if (duel_.roundsToPlay() != 0) {
    Show(screenText, "The rival is Disconnected");
    ShowButtons(true, false);
  }
  // A host plays on from here; a peer the room makes host takes over when it hears so.
  Referee();
}

void GameControllerPVP::ConnectionLost() {
  if (!met_ && duel_.phase() == DuelPhase::Waiting) return;  // the lobby tells of it
  if (duel_.phase() == DuelPhase::Ended) {
    // The results stay; a rematch cannot follow.
    if (duel_.rematchAsked()[0] || duel_.rematchAsked()[1]) Show(screenText, "The connection to the server was lost");
    ShowButtons(true, false);
    return;
  }
  Stop("The connection to the server was lost");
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
  seated_[k] = true;
  // The seat's own peer shows its avatar on both.
  if (GameObject* avatar = number == 1 ? avatarController1 : avatarController2)
    if (auto* display = avatar->GetComponent<NetworkView>())
      if (RoomService* room = engine().room(); room && room->LocalNumber() == number)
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
  const bool rematch = duel_.phase() == DuelPhase::Ended;
  duel_.BeginDuel(rounds);
  if (rematch) {
    // A rematch: the table as a fresh duel shows it.
    for (int seat : {1, 2}) {
      Show(scoreTexts[Seat(seat)], "0");
      ShowEmoji(emojisTransforms[Seat(seat)], (seat == 1 ? infoPlayer1 : infoPlayer2)[4]);
    }
    for (GameObject* coins : {coinsText1, coinsText2})
      if (coins) coins->SetActive(false);
  }
  ShowButtons(false, false);
  StopAllCoroutines();
  StartCoroutine(StartGame());
}

void GameControllerPVP::StartDraw(I round) {
  duel_.BeginRound(round);
  StartCoroutine(DrawPhase());
}

void GameControllerPVP::GetTheAnswer(const std::string& theNewAnswer) {
  duel_.OpenPick(theNewAnswer);
  Show(screenText, " ");
  NewCard.Raise(*this);
}

void GameControllerPVP::Claim(const std::string& figure) {
  if (!view_ || !duel_.pickPhase()) return;
  // Kept until decided: a claim sent to a host that leaves is lost with it.
  duel_.KeepClaim(figure);
  view_->Rpc("ClaimAnswer", RpcTarget::Host, {duel_.round(), figure});
}

void GameControllerPVP::JudgeClaim(int actor, const std::string& figure) {
  if (!view_) return;
  // The first right answer to arrive takes the round; the decision closes it.
  if (figure == duel_.theAnswer()) {
    view_->Rpc("PlayerPoint", RpcTarget::All, {actor, duel_.round()});
    return;
  }
  view_->Rpc("ThatsToBad", RpcTarget::All, {actor, duel_.round()});
  if (EveryoneAnswered()) view_->Rpc("AllWrongResults", RpcTarget::All, {duel_.round()});
}

bool GameControllerPVP::EveryoneAnswered() const {
  for (std::size_t k = 0; k < kPlayers; ++k)
    if (!duel_.answeredWrong()[k] && !left_[k]) return false;
  return true;
}

void GameControllerPVP::Referee() {
  if (!view_ || !IsHost()) return;
  switch (duel_.phase()) {
    case DuelPhase::Intro:
      if (duel_.waitOver()) view_->Rpc("StartDraw", RpcTarget::All, {duel_.round() + 1});
      return;
    case DuelPhase::Draw:
      if (!duel_.waitOver() || !card_) return;
      // A card laid by a host that left before opening its pick phase is played as it lies.
      if (duel_.cardLaid())
        view_->Rpc("GetTheAnswer", RpcTarget::All, {card_->correctAnswer, duel_.round()});
      else
        card_->AskForCard();
      return;
    case DuelPhase::Pick: {
      // The local player's claim that the last host never decided is judged here.
      const int me = engine().room()->LocalNumber();
      if (IsPlayer(me) && !duel_.claim().empty() && !duel_.answeredWrong()[Seat(me)])
        view_->Rpc("ClaimAnswer", RpcTarget::Host, {duel_.round(), duel_.claim()});
      else if (EveryoneAnswered())
        view_->Rpc("AllWrongResults", RpcTarget::All, {duel_.round()});
      return;
    }
    case DuelPhase::RoundOver:
      if (duel_.waitOver()) NextRound();
      return;
    default:
      return;
  }
}

void GameControllerPVP::WaitOver(DuelPhase phase, I round) {
  if (duel_.phase() != phase || duel_.round() != round) return;  // the host moved on meanwhile
  duel_.EndWait();
  Referee();
}

void GameControllerPVP::PlayerPoint(I actor) {
  const std::size_t k = Seat(actor);
  duel_.RoundTaken(k, playersNickName[k]);
  Show(scoreTexts[k], std::to_string(duel_.playersPoints()[k]));
  PlayEmojiClip(emojisTransforms[k], "EmojiRound");
  StartCoroutine(RoundResults());
  EndingRound.Raise(*this);
}

void GameControllerPVP::ThatsToBad(I actor) { duel_.AnsweredWrong(Seat(actor)); }

void GameControllerPVP::AllWrongResults() {
  duel_.RoundNobodyTook();
  StartCoroutine(WrongResults());
}

void GameControllerPVP::TheGameIsOver() {
  duel_.EndDuel();
  StartCoroutine(GameOver());
}

void GameControllerPVP::GameResults(const std::string& results) {
  Show(screenText, results);
  ShowButtons(true, !left_[0] && !left_[1]);
}

void GameControllerPVP::Rematch() {
  RoomService* room = engine().room();
  if (view_ && room && duel_.phase() == DuelPhase::Ended && IsPlayer(room->LocalNumber()) &&
      !duel_.rematchAsked()[Seat(room->LocalNumber())])
    view_->Rpc("Rematch", RpcTarget::All);
}

void GameControllerPVP::AskedRematch(int seat) {
  duel_.AskRematch(Seat(seat));
  RoomService* room = engine().room();
  const bool mine = room && seat == room->LocalNumber();
  if (mine && rematchButton) rematchButton->SetActive(false);
  if (!duel_.rematchAsked()[0] || !duel_.rematchAsked()[1]) {
    Show(screenText, mine ? "Waiting for the rival..." : "The rival wants a rematch");
    return;
  }
  if (IsHost() && view_) view_->Rpc("StartTheGame", RpcTarget::All);
}

// ---- the timed sequences ----------------------------------------------------

// At the end of each wait the host takes the next step: the first round, the
// deal (the rival's draw phase ends when the card arrives), the next round or
// the duel's end.
Routine GameControllerPVP::StartGame() {
  Show(screenText, "Ready?");
  co_await Wait(timings.ready);
  Show(screenText, "Go!");
  co_await Wait(timings.go);
  WaitOver(DuelPhase::Intro, 0);
}

Routine GameControllerPVP::DrawPhase() {
  const I round = duel_.round();
  Show(screenText, "Draw Phase");
  StartNewRound.Raise(*this);
  co_await Wait(timings.draw);
  WaitOver(DuelPhase::Draw, round);
}

Routine GameControllerPVP::RoundResults() {
  const I round = duel_.round();
  duel_.CountDownRound();
  Show(screenText, "Point to " + duel_.roundWinner());
  co_await Wait(timings.result);
  WaitOver(DuelPhase::RoundOver, round);
}

Routine GameControllerPVP::WrongResults() {
  const I round = duel_.round();
  duel_.CountDownRound();
  Show(screenText, "No points");
  co_await Wait(timings.result);
  WaitOver(DuelPhase::RoundOver, round);
}

void GameControllerPVP::NextRound() {
  if (duel_.roundsToPlay() <= 0)
    view_->Rpc("TheGameIsOver", RpcTarget::All);
  else
    view_->Rpc("StartDraw", RpcTarget::All, {duel_.round() + 1});
}

Routine GameControllerPVP::GameOver() {
  Show(screenText, "The Winner is... ");
  std::string textWinner = " ";
  const I p1 = duel_.playersPoints()[0], p2 = duel_.playersPoints()[1];
  const int ending = p1 > p2 ? 1 : p1 < p2 ? 2 : 3;
  if (ending == 1) textWinner = playersNickName[0] + " is the Champion!";
  if (ending == 2) textWinner = playersNickName[1] + " is the Champion!";
  if (ending == 3) textWinner = "Tie!";
  co_await Wait(timings.winner);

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
  duel_.SetRewards({c1, c2});
  IsGameOver.Raise(*this);
}

}  // namespace qf
