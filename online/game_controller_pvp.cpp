/*
 * Runs one game's side of a duel: the referee's calls pass a gate that compares them with the
 * duel's state, then a handler changes that state, updates labels, marks and sounds, and raises
 * events for the rest of the table. Local input goes the other way, as a claim or a rematch
 * request, and changes no score until the referee answers. Handlers rely on their gates for phase,
 * round and seat. The start and the end of a round or duel stop the running coroutines, which show
 * timed texts, while FixedUpdate announces readiness and releases screen text that was held back.
 */
#include "online/game_controller_pvp.h"

#include "match/coin_reward.h"
#include "match/pick_mark.h"
#include "online/card_online.h"
#include "online/duel_calls.h"
#include "platform/animation.h"
#include "profile/resource_storage.h"
#include "sound/fx_controller.h"
#include "sound/music_controller.h"

namespace qf {

namespace {

using I = std::int32_t;

void Show(Text* label, const std::string& text) {
  if (label) label->SetText(text);
}

// Player 1 and player 2 are the peers numbered 1 and 2; any other number has no seat.
bool IsPlayer(int peer) { return peer == 1 || peer == 2; }

// Peer 1 gives index 0 and peer 2 index 1. Peer 0 would wrap round to a huge index, so a number
// that comes from outside has to pass IsPlayer first.
std::size_t Seat(int peer) { return static_cast<std::size_t>(peer - 1); }

}  // namespace

void GameControllerPVP::Awake() {
  musicController = engine().FindObjectOfType<MusicController>(true);
  resourceStorage = engine().FindObjectOfType<ResourceStorage>(true);
  fxController = engine().FindObjectOfType<FXController>(true);
  card_ = engine().FindObjectOfType<CardOnline>(true);
  emojisTransforms = {emojiTransform1, emojiTransform2};
  view_ = GetComponent<NetworkView>();
  RegisterCalls();
  if (NetworkObjects* net = engine().network()) {
    Listen(net->peerLeft, [this](const PeerInfo& p) { RivalLeft(p); });
    Listen(net->disconnected, [this](const std::string&) { ConnectionLost(); });
  }
}

bool GameControllerPVP::IsLocal(int seat) const {
  const RoomService* room = engine().room();
  return room && room->LocalNumber() == seat;
}

std::string GameControllerPVP::OutOfPlace(I round, std::initializer_list<DuelPhase> phases) const {
  if (std::find(phases.begin(), phases.end(), duel_.phase()) == phases.end())
    return std::string("out of phase (") + PhaseName(duel_.phase()) + ")";
  if (round != duel_.round())
    return "for round " + std::to_string(round) + " in round " + std::to_string(duel_.round());
  return {};
}

void GameControllerPVP::RegisterCalls() {
  if (!view_) return;
  namespace d = net::duel;
  using P = DuelPhase;
  auto fits = [](auto&&...) { return std::string(); };
  // The round trip the referee judges by: answered at once, on the path the card takes.
  OnRefereeCall(*view_, d::kEcho, fits, [this](d::Token token) { SendToReferee(*view_, d::kEchoBack, token); });
  OnRefereeCall(
      *view_, d::kStartTheGame,
      [this](d::Rounds n) -> std::string {
        if (n.value < 1) return "no rounds";
        if (duel_.phase() == P::Waiting || duel_.phase() == P::Ended) return {};
        return std::string("out of phase (") + PhaseName(duel_.phase()) + ")";
      },
      [this](d::Rounds n) { StartTheGame(n.value); });
  // A profile is taken only from the peer whose seat it is, once.
  for (int seat : {1, 2}) {
    // These two are registered without OnRefereeCall because the sender is the player's own peer,
    // which that helper would drop. The seat counts as set only once SetPlayer has accepted the
    // profile, so one with indexes outside the catalogue can be followed by a valid one.
    view_->OnGatedRpc<I, I, I, I, I, I, std::string>(
        seat == 1 ? "SetPlayer1" : "SetPlayer2", RpcTarget::All,
        [this, seat](const RpcCall& c, I, I, I, I, I, I, const std::string&) -> std::string {
          if (c.from != seat) return "not from that seat's peer";
          if (seated_[Seat(seat)]) return "the seat is set";
          return {};
        },
        [this, seat](const RpcCall&, I b, I f, I h, I k, I r, I v, const std::string& nick) {
          SetPlayer(seat, {b, f, h, k, r, v}, nick);
        });
  }
  OnRefereeCall(
      *view_, d::kStartDraw,
      [this](d::Round round) -> std::string {
        if (duel_.roundsToPlay() <= 0) return "no rounds left";
        // The new round must be the one right after the current. With round 3 over, a call for 4
        // is checked as 3 and fits, while a repeated 3 or a skip to 5 is refused. BeginDuel leaves
        // the round at 0, so the first call has to be for round 1.
        return OutOfPlace(round.value - 1, {P::Intro, P::RoundOver});
      },
      [this](d::Round round) { StartDraw(round.value); });
  OnRefereeCall(
      *view_, d::kPlayerPoint,
      [this](d::Seat actor, d::Round round) -> std::string {
        if (!IsPlayer(actor.value)) return "for a peer without a seat";
        return OutOfPlace(round.value, {P::Pick});
      },
      [this](d::Seat actor, d::Round) { PlayerPoint(actor.value); });
  OnRefereeCall(
      *view_, d::kThatsToBad,
      [this](d::Seat actor, d::Round round) -> std::string {
        if (!IsPlayer(actor.value)) return "for a peer without a seat";
        if (std::string why = OutOfPlace(round.value, {P::Pick}); !why.empty()) return why;
        // A wrong answer leaves the phase at Pick, so the phase check alone would let a second one
        // for the same seat through.
        if (duel_.answeredWrong()[Seat(actor.value)]) return "that player has answered";
        return {};
      },
      [this](d::Seat actor, d::Round) { ThatsToBad(actor.value); });
  OnRefereeCall(
      *view_, d::kTooLate,
      [this](d::Seat actor, d::Round round, d::Millis) -> std::string {
        if (!IsLocal(actor.value)) return "for another seat";
        return OutOfPlace(round.value, {P::RoundOver});
      },
      [this](d::Seat, d::Round, d::Millis margin) { TooLate(margin.value); });
  OnRefereeCall(
      *view_, d::kAllWrongResults, [this](d::Round round) { return OutOfPlace(round.value, {P::Pick}); },
      [this](d::Round) { AllWrongResults(); });
  OnRefereeCall(
      *view_, d::kTheGameIsOver,
      [this](d::Points p1, d::Points p2) -> std::string {
        // EndRoundShowing counts the rounds down, so the last decision must have been applied
        // before this call fits.
        if (duel_.roundsToPlay() > 0) return "rounds are left";
        if (std::string why = OutOfPlace(duel_.round(), {P::RoundOver}); !why.empty()) return why;
        if (p1.value != duel_.playersPoints()[0] || p2.value != duel_.playersPoints()[1])
          return "scores other than the decisions made";
        return {};
      },
      [this](d::Points, d::Points) { TheGameIsOver(); });
  OnRefereeCall(
      *view_, d::kRematchAsked,
      [this](d::Seat seat) -> std::string {
        if (!IsPlayer(seat.value)) return "for a peer without a seat";
        if (duel_.phase() != P::Ended) return std::string("out of phase (") + PhaseName(duel_.phase()) + ")";
        if (duel_.rematchAsked()[Seat(seat.value)]) return "asked already";
        return {};
      },
      [this](d::Seat seat) { AskedRematch(seat.value); });
  OnRefereeCall(
      *view_, d::kStanding,
      [](d::Round round, d::Rounds left, d::Points, d::Points, d::PhaseCode phase, d::Place, d::Figure, d::Colour,
         d::Figure, d::Colour, d::SeatMask) -> std::string {
        // Keeps the code within the table that ApplyStanding indexes with it. The current phase is
        // not checked, because a game coming back may stand in any of them.
        if (phase.value < 0 || phase.value > static_cast<I>(d::StandingPhase::Ended)) return "no such phase";
        if (round.value < 0 || left.value < 0) return "no such round";
        return {};
      },
      [this](d::Round round, d::Rounds left, d::Points p1, d::Points p2, d::PhaseCode phase, d::Place flip,
             d::Figure f1, d::Colour c1, d::Figure f2, d::Colour c2, d::SeatMask answered) {
        ApplyStanding(static_cast<d::StandingPhase>(phase.value), round.value, left.value, {p1.value, p2.value},
                      flip.value, {f1.value, c1.value, f2.value, c2.value}, answered.value);
      });
}

void GameControllerPVP::FixedUpdate() {
  // The text is emptied as it is shown, so it appears once. This runs outside the coroutines, so
  // StopAllCoroutines cannot lose a held text.
  if (!heldScreen_.empty() && engine().time() >= holdScreenUntil_) Show(screenText, std::exchange(heldScreen_, {}));
  RoomService* room = engine().room();
  if (!room || !room->InRoom() || room->PlayerCount() != kPlayers) return;
  met_ = true;
  if (!readySent_ && duel_.phase() == DuelPhase::Waiting) SendReady();
}

void GameControllerPVP::SendReady() {
  namespace d = net::duel;
  if (!view_) return;
  readySent_ = true;
  // The cast cuts off the fraction, so adding 0.5 rounds to the nearest millisecond: 2.0006
  // seconds become 2001 and not 2000.
  auto ms = [](float seconds) { return d::Millis{static_cast<I>(seconds * 1000 + 0.5f)}; };
  SendToReferee(*view_, d::kReady, d::Rounds{rounds}, ms(timings.ready + timings.go), ms(timings.draw),
                ms(timings.result));
}

void GameControllerPVP::ShowScreen(const std::string& text) {
  // While a message is held, only the latest text is kept: if "Draw Phase" and then " " arrive,
  // the blank is what appears afterwards. Code whose text must be seen at once calls Show
  // directly.
  if (engine().time() < holdScreenUntil_) {
    heldScreen_ = text;
    return;
  }
  Show(screenText, text);
}

// ---- the way out ------------------------------------------------------------

void GameControllerPVP::ShowButtons(bool home, bool rematch) {
  if (homeButton) homeButton->SetActive(home);
  if (rematchButton) rematchButton->SetActive(rematch);
}

void GameControllerPVP::Stop(const std::string& why) {
  duel_.Stop();
  StopAllCoroutines();
  // Without clearing both, FixedUpdate would later put a held text over the reason shown here.
  heldScreen_.clear();
  holdScreenUntil_ = 0;
  Show(screenText, why);
  ShowButtons(true, false);
}

void GameControllerPVP::RivalLeft(const PeerInfo& rival) {
  if (IsPlayer(rival.number)) {
    // GameResults reads this later to keep the rematch button hidden if the rival went before the
    // results.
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
  // The duel goes on for the one who stays; the message stays long enough to be read.
  if (duel_.roundsToPlay() != 0) {
    Show(screenText, "The rival is Disconnected");
    holdScreenUntil_ = engine().time() + leftMessageSeconds;
    ShowButtons(true, false);
  }
}

void GameControllerPVP::ConnectionLost() {
  if (!met_ && duel_.phase() == DuelPhase::Waiting) return;  // the lobby tells of it
  if (duel_.phase() == DuelPhase::Ended) {
    // The results stay; a rematch cannot follow.
    if (duel_.rematchAsked()[0] || duel_.rematchAsked()[1]) Show(screenText, "The connection to the server was lost");
    ShowButtons(true, false);
    return;
  }
  // Nothing is decided without the referee: the screen stays at its last decision.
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
  // Decisions and the final text use this name, the one the call carried, while the label below
  // shows the room's.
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

void GameControllerPVP::StartTheGame(I roundsOfDuel) {
  // Read before BeginDuel, which moves the phase to Intro and would hide that a duel had ended.
  const bool rematch = duel_.phase() == DuelPhase::Ended;
  duel_.BeginDuel(roundsOfDuel);
  if (rematch) {
    // A rematch: the table as a fresh duel shows it.
    for (int seat : {1, 2}) {
      Show(scoreTexts[Seat(seat)], "0");
      // GameOver may have put the winner's entry 5 here, so entry 4, the one shown through the
      // duel, goes back.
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
  // Each of the referee's steps ends the last one's sequence, wherever it stood.
  StopAllCoroutines();
  ShowScreen("Draw Phase");
  StartNewRound.Raise(*this);
}

void GameControllerPVP::CardLaid(const std::string& answer) {
  duel_.LayCard();
  // The answer must be in place before NewCard is raised, because a listener may read it or let
  // the player pick.
  duel_.OpenPick(answer);
  ShowScreen(" ");
  NewCard.Raise(*this);
}

void GameControllerPVP::Claim(const std::string& figure) {
  if (!view_ || !duel_.pickPhase() || !card_) return;
  const std::optional<int> index = card_->FigureIndex(figure);
  if (!index) return;
  // Kept so that ClaimMark can find the tapped figure when the decision comes; no mark is shown
  // before that.
  duel_.KeepClaim(figure);
  SendToReferee(*view_, net::duel::kClaimAnswer, net::duel::Round{duel_.round()}, net::duel::Figure{*index});
}

// The claim's text doubles as the scene object's name. The result is null when nothing was claimed
// this round, since BeginRound empties the claim, so callers must test it.
PickMark* GameControllerPVP::ClaimMark() const {
  GameObject* figure = duel_.claim().empty() ? nullptr : engine().FindObject(duel_.claim());
  return figure ? figure->GetComponent<PickMark>() : nullptr;
}

void GameControllerPVP::PlayerPoint(I actor) {
  const std::size_t k = Seat(actor);
  if (IsLocal(actor)) {
    if (PickMark* mark = ClaimMark()) mark->Show(true);
    if (fxController) fxController->PlaySoundByName("Correct");
  }
  // Has to come before the lines below: they read the raised score and the winner's name back from
  // the duel's state.
  duel_.RoundTaken(k, playersNickName[k]);
  Show(scoreTexts[k], std::to_string(duel_.playersPoints()[k]));
  PlayEmojiClip(emojisTransforms[k], "EmojiRound");
  EndRoundShowing("Point to " + duel_.roundWinner());
  EndingRound.Raise(*this);
}

// The phase stays at Pick, so the other seat can still take the round. Only the local player's own
// mistake is marked and heard; the rival's is just recorded.
void GameControllerPVP::ThatsToBad(I actor) {
  duel_.AnsweredWrong(Seat(actor));
  if (!IsLocal(actor)) return;
  if (PickMark* mark = ClaimMark()) mark->Show(false);
  if (fxController) fxController->PlaySoundByName("Error");
}

// The gate lets this in for the local seat after the round was decided. The claim is still there
// by then: it is emptied at the next round's start, not at this one's end.
void GameControllerPVP::TooLate(I millis) {
  if (PickMark* mark = ClaimMark()) mark->ShowLate(millis);
}

void GameControllerPVP::AllWrongResults() {
  duel_.RoundNobodyTook();
  EndRoundShowing("No points");
}

void GameControllerPVP::EndRoundShowing(const std::string& text) {
  StopAllCoroutines();
  // Both ways a round can end come through here after the phase has left Pick, so a second
  // decision for the same round is refused and the count falls by one a round. In a five-round
  // duel the fifth brings it to 0, which bars StartDraw and admits TheGameIsOver.
  duel_.CountDownRound();
  ShowScreen(text);
}

void GameControllerPVP::TheGameIsOver() {
  duel_.EndDuel();
  StopAllCoroutines();
  StartCoroutine(GameOver());
}

void GameControllerPVP::GameResults(const std::string& results) {
  ShowScreen(results);
  ShowButtons(true, !left_[0] && !left_[1]);
}

void GameControllerPVP::Rematch() {
  RoomService* room = engine().room();
  if (view_ && room && duel_.phase() == DuelPhase::Ended && IsPlayer(room->LocalNumber()) &&
      !duel_.rematchAsked()[Seat(room->LocalNumber())])
    SendToReferee(*view_, net::duel::kRematch);
}

void GameControllerPVP::AskedRematch(int seat) {
  duel_.AskRematch(Seat(seat));
  const bool mine = IsLocal(seat);
  if (mine && rematchButton) rematchButton->SetActive(false);
  // Once both have asked, the text is left alone; the next step is the referee's start, which the
  // Ended phase admits.
  if (!duel_.rematchAsked()[0] || !duel_.rematchAsked()[1])
    Show(screenText, mine ? "Waiting for the rival..." : "The rival wants a rematch");
}

void GameControllerPVP::ApplyStanding(net::duel::StandingPhase phase, I round, I roundsLeft,
                                      const std::array<I, 2>& points, I flip, const std::array<I, 4>& holders,
                                      I answered) {
  using S = net::duel::StandingPhase;
  // Indexed by the code the referee sends, so the entries must stay in the order of StandingPhase.
  // Stopped has no entry because the gate admits no code past Ended.
  static constexpr DuelPhase kPhases[] = {DuelPhase::Waiting, DuelPhase::Intro,     DuelPhase::Draw,
                                          DuelPhase::Pick,    DuelPhase::RoundOver, DuelPhase::Ended};
  const DuelPhase next = kPhases[static_cast<int>(phase)];
  StopAllCoroutines();
  // Bit 0 is seat 1 and bit 1 is seat 2: an answered value of 2 restores {false, true}, meaning
  // the second player has used up this round's answer.
  duel_.Restore(next, round, roundsLeft, points, {(answered & 1) != 0, (answered & 2) != 0});
  for (int seat : {1, 2}) Show(scoreTexts[Seat(seat)], std::to_string(points[Seat(seat)]));
  // The card up, as the rival sees it; its answer opens the pick again.
  if (card_ && flip >= 0 && (phase == S::Pick || phase == S::RoundOver))
    if (auto answer = card_->LayStanding(flip, holders)) {
      duel_.LayCard();
      if (phase == S::Pick) {
        // OpenPick lets the local player answer, so the check that closes the pick for one who has
        // already answered must come after it.
        duel_.OpenPick(*answer);
        const RoomService* room = engine().room();
        if (room && IsPlayer(room->LocalNumber()) && duel_.answeredWrong()[Seat(room->LocalNumber())])
          duel_.CloseLocalPick();
      }
    }
  switch (phase) {
    case S::Intro:
      ShowScreen("Go!");
      break;
    case S::Draw:
      ShowScreen("Draw Phase");
      break;
    case S::Pick:
      ShowScreen(" ");
      break;
    default:
      break;
  }
}

// ---- the timed sequences ----------------------------------------------------

// The referee takes every next step; these only show the waits within one.
Routine GameControllerPVP::StartGame() {
  // If the first round starts during the wait, StartDraw ends this coroutine, so "Go!" cannot land
  // on top of "Draw Phase".
  ShowScreen("Ready?");
  co_await Wait(timings.ready);
  ShowScreen("Go!");
}

Routine GameControllerPVP::GameOver() {
  ShowScreen("The Winner is... ");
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
    // The winner's factor is 0.5 and the loser's 0.1, while a tie keeps 0.2 for both; each goes to
    // CoinReward along with that player's points.
    f1 = ending == 1 ? 0.5f : 0.1f;
    f2 = ending == 1 ? 0.1f : 0.5f;
  }
  const int c1 = CoinReward(p1, f1);
  const int c2 = CoinReward(p2, f2);
  ShowCoinReward(coinsText1, c1);
  ShowCoinReward(coinsText2, c2);
  // Stored before the event so that its listeners can read the rewards from the duel's state.
  duel_.SetRewards({c1, c2});
  IsGameOver.Raise(*this);
}

}  // namespace qf
