/*
 * Moves one duel through its phases and clears what each step must not inherit: a new duel
 * replaces the whole value, a new round drops only the last round's card, answers and claim. Apart
 * from Restore, no step looks at the phase it starts from, so the caller has to check beforehand
 * that it fits.
 */
#include "online/duel_state.h"

namespace qf {

const char* PhaseName(DuelPhase phase) {
  switch (phase) {
    case DuelPhase::Waiting:
      return "waiting";
    case DuelPhase::Intro:
      return "intro";
    case DuelPhase::Draw:
      return "draw";
    case DuelPhase::Pick:
      return "pick";
    case DuelPhase::RoundOver:
      return "round over";
    case DuelPhase::Ended:
      return "ended";
    case DuelPhase::Stopped:
      return "stopped";
  }
  return "?";
}

void DuelState::Enter(DuelPhase next) { phase_ = next; }

void DuelState::Restore(DuelPhase phase, std::int32_t round, std::int32_t roundsToPlay,
                        const PerSeat<std::int32_t>& points, const PerSeat<bool>& answered) {
  // In these phases no duel is running, so the whole value is replaced, and with it an old paid
  // mark, rewards and rematch requests. In the middle of a duel they survive.
  if (phase_ == DuelPhase::Waiting || phase_ == DuelPhase::Ended || phase_ == DuelPhase::Stopped)
    BeginDuel(roundsToPlay);
  // As at the start of that round: the caller lays the card up, if any, after.
  BeginRound(round);
  roundsToPlay_ = roundsToPlay;
  playersPoints_ = points;
  answeredWrong_ = answered;
  Enter(phase);
  // For Pick, OpenPick still has to follow, since BeginRound emptied the answer.
  canPick_ = phase == DuelPhase::Pick;
}

void DuelState::BeginDuel(std::int32_t rounds) {
  *this = DuelState{};
  roundsToPlay_ = rounds;
  Enter(DuelPhase::Intro);
}

void DuelState::BeginRound(std::int32_t number) {
  round_ = number;
  Enter(DuelPhase::Draw);
  answeredWrong_ = {};
  cardLaid_ = false;
  canPick_ = false;
  theAnswer_.clear();
  claim_.clear();
}

void DuelState::OpenPick(const std::string& answer) {
  theAnswer_ = answer;
  Enter(DuelPhase::Pick);
  canPick_ = true;
}

void DuelState::AnsweredWrong(std::size_t seat) { answeredWrong_[seat] = true; }

void DuelState::RoundTaken(std::size_t seat, const std::string& winner) {
  Enter(DuelPhase::RoundOver);
  canPick_ = false;
  ++playersPoints_[seat];
  roundWinner_ = winner;
}

void DuelState::RoundNobodyTook() {
  Enter(DuelPhase::RoundOver);
  canPick_ = false;
}

bool DuelState::MarkPaid() {
  if (paid_) return false;
  paid_ = true;
  return true;
}

void DuelState::Stop() {
  Enter(DuelPhase::Stopped);
  canPick_ = false;
}

}  // namespace qf
