#pragma once
// Everything one duel changes, in one place: a rematch starts from a fresh
// value of it. The host's calls move the phase; every call is checked
// against it.
#include <array>
#include <cstdint>
#include <string>

namespace qf {

enum class DuelPhase {
  Waiting,    // for the host's start
  Intro,      // "Ready?", "Go!"
  Draw,       // a round has begun; its card is on the way
  Pick,       // the card is out; the host takes the first right answer
  RoundOver,  // the host has decided the round
  Ended,      // the results are out; a rematch may follow
  Stopped,    // the connection is gone, or the rival before the start: nothing more runs
};

const char* PhaseName(DuelPhase phase);

struct DuelState {
  static constexpr int kPlayers = 2;

  DuelPhase phase = DuelPhase::Waiting;
  // This phase's own wait is over: its next step is the host's to take, and a
  // peer that becomes the host takes it then.
  bool waitOver = false;
  std::int32_t round = 0;  // the host's round number, from 1
  std::int32_t roundsToPlay = 0;
  std::array<std::int32_t, kPlayers> playersPoints{};
  std::array<bool, kPlayers> answeredWrong{};  // in this round
  std::int32_t answersCounter = 0;             // wrong answers in this round
  bool cardLaid = false;                       // this round's card is on the table
  std::string theAnswer;
  std::string roundWinner;
  bool canPick = false;  // the local player may still answer this card
  std::string claim;     // the local player's answer this round, until the host decides it
  std::array<std::int32_t, kPlayers> finalCoinsRewards{};
  bool paid = false;  // the local player's reward is in the store
  std::array<bool, kPlayers> rematchAsked{};

  bool pickPhase() const { return phase == DuelPhase::Pick; }
  void Enter(DuelPhase next) {
    phase = next;
    waitOver = false;
  }
};

}  // namespace qf
