#pragma once
// Everything one duel changes, in one place: a rematch starts from a fresh
// value of it. The referee's calls move the phase; every call is checked
// against it. Only the duel's controller holds it to change; the others read it.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qf {

enum class DuelPhase {
  Waiting,    // for the referee's start
  Intro,      // "Ready?", "Go!"
  Draw,       // a round has begun; its card is on the way
  Pick,       // the card is out; the referee takes the claims
  RoundOver,  // the referee has decided the round
  Ended,      // the results are out; a rematch may follow
  Stopped,    // the connection is gone, or the rival before the start: nothing more runs
};

const char* PhaseName(DuelPhase phase);

class DuelState {
 public:
  static constexpr int kPlayers = 2;
  template <typename T>
  using PerSeat = std::array<T, kPlayers>;

  DuelPhase phase() const { return phase_; }
  bool pickPhase() const { return phase_ == DuelPhase::Pick; }
  std::int32_t round() const { return round_; }  // the referee's round number, from 1
  std::int32_t roundsToPlay() const { return roundsToPlay_; }
  const PerSeat<std::int32_t>& playersPoints() const { return playersPoints_; }
  const PerSeat<bool>& answeredWrong() const { return answeredWrong_; }  // in this round
  // Wrong answers in this round: a seat answers once a round.
  std::int32_t answersCounter() const {
    return static_cast<std::int32_t>(std::count(answeredWrong_.begin(), answeredWrong_.end(), true));
  }
  bool cardLaid() const { return cardLaid_; }  // this round's card is on the table
  const std::string& theAnswer() const { return theAnswer_; }
  const std::string& roundWinner() const { return roundWinner_; }
  bool canPick() const { return canPick_; }  // the local player may still answer this card
  // The local player's answer this round, kept to show the referee's decision on it.
  const std::string& claim() const { return claim_; }
  const PerSeat<std::int32_t>& finalCoinsRewards() const { return finalCoinsRewards_; }
  const PerSeat<bool>& rematchAsked() const { return rematchAsked_; }

  // A fresh duel of `rounds` rounds, at its intro.
  void BeginDuel(std::int32_t rounds);
  // Round `number` begins: nothing of the last round's card or answers is left.
  void BeginRound(std::int32_t number);
  void LayCard() { cardLaid_ = true; }
  // The card's answer is known: the pick phase opens, and the local player may answer.
  void OpenPick(const std::string& answer);
  void CloseLocalPick() { canPick_ = false; }
  void KeepClaim(const std::string& figure) { claim_ = figure; }
  void AnsweredWrong(std::size_t seat);
  void RoundTaken(std::size_t seat, const std::string& winner);
  void RoundNobodyTook();
  void CountDownRound() { --roundsToPlay_; }
  // The duel as the referee says it stands, for a game that comes back to it.
  void Restore(DuelPhase phase, std::int32_t round, std::int32_t roundsToPlay, const PerSeat<std::int32_t>& points,
               const PerSeat<bool>& answered);
  void EndDuel() { Enter(DuelPhase::Ended); }
  void SetRewards(const PerSeat<std::int32_t>& coins) { finalCoinsRewards_ = coins; }
  // False when the reward was paid already: it is paid once a duel.
  bool MarkPaid();
  void AskRematch(std::size_t seat) { rematchAsked_[seat] = true; }
  void Stop();

 private:
  void Enter(DuelPhase next);

  DuelPhase phase_ = DuelPhase::Waiting;
  std::int32_t round_ = 0;
  std::int32_t roundsToPlay_ = 0;
  PerSeat<std::int32_t> playersPoints_{};
  PerSeat<bool> answeredWrong_{};
  bool cardLaid_ = false;
  std::string theAnswer_;
  std::string roundWinner_;
  bool canPick_ = false;
  std::string claim_;
  PerSeat<std::int32_t> finalCoinsRewards_{};
  bool paid_ = false;
  PerSeat<bool> rematchAsked_{};
};

}  // namespace qf
