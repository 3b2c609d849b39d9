#pragma once
// The referee of one room's duel, on the server: it starts the duel once both
// games are ready, deals each round from a random source of its own, takes the
// games' claims, decides each round and the duel's end, and sends every game
// the same decisions. Claims are judged by reaction time, not by order of
// arrival: the time the claim came, less the time the card went and the
// claimer's round trip (measured with echoes on the path the card takes: the
// card's way out and the claim's way back make one round trip), capped so that
// a game that pretends to a slow link gains little.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <vector>

#include "net/duel_messages.h"
#include "net/protocol.h"

namespace qf::server {

struct RefereeRules {
  double roundSeconds = 10;       // a round with no right answer by then is a round nobody took
  double maxCompensation = 0.15;  // most of a round trip taken off a reaction
  double minReaction = 0.1;       // a right claim quicker than this never wins
  double echoSeconds = 0.5;       // how often each game's round trip is measured
  double startSeconds = 10;       // two seated games that have not both asked for the duel by then are let go
};

class DuelReferee {
 public:
  static constexpr int kSeats = 2;
  // Sends a call to one seat, or to both with seat 0.
  using Send = std::function<void(int seat, const net::Call&)>;

  DuelReferee(RefereeRules rules, std::uint32_t seed, Send send);

  void SeatTaken(int seat, double now);
  void SeatLeft(int seat, double now);
  // A call of a seat's game addressed to the referee; anything else is ignored.
  void OnCall(int seat, const net::Call& call, double now);
  void Tick(double now);
  // Tells one seat the duel as it stands, so that its screen agrees with the other's.
  void SendStanding(int seat) const;
  // The seats that have held a duel from starting past the start limit: both seats
  // present that long and these not ready.
  std::vector<int> HoldingTheStart(double now) const;

  // For tests and the log.
  std::int32_t round() const { return round_; }
  const std::array<std::int32_t, kSeats>& points() const { return points_; }
  // The seat's round trip as judging takes it off a reaction: the median of the last few, capped.
  double Compensation(int seat) const;

 private:
  enum class Phase { Waiting, Intro, Draw, Pick, RoundOver, Ended };
  struct Claim {
    int seat = 0;
    double reaction = 0;
  };
  struct SeatState {
    bool present = false;
    bool ready = false;
    bool answered = false;  // this round
    bool rematch = false;
    std::optional<double> reaction;         // of its right claim this round
    std::map<std::int32_t, double> echoes;  // token -> sent at
    std::deque<double> trips;               // the last round trips
    double nextEcho = 0;
  };

  template <class M, class... A>
  void ToAll(const M& m, const A&... args) const;
  template <class M, class... A>
  void ToSeat(int seat, const M& m, const A&... args) const;
  int Draw(int n);
  void Begin(double now);
  void StartRound(double now);
  void DealCard(double now);
  void Claimed(int seat, net::duel::Figure figure, double now);
  void Wrong(int seat, double now);
  void Decide(const Claim& winner, double now);
  void NobodyTook(double now);
  // The round can be decided now: no seat could still come with a quicker right answer.
  void DecideIfSettled(double now);
  void EndAfterResult(double now);
  void Echoes(double now);
  void EchoBack(int seat, std::int32_t token, double now);
  SeatState& At(int seat) { return seats_[static_cast<std::size_t>(seat - 1)]; }
  const SeatState& At(int seat) const { return seats_[static_cast<std::size_t>(seat - 1)]; }

  RefereeRules rules_;
  std::mt19937 random_;
  Send send_;
  Phase phase_ = Phase::Waiting;
  double phaseEnds_ = 0;  // when the phase's wait is over
  std::int32_t rounds_ = 10, roundsLeft_ = 0, round_ = 0;
  double introSeconds_ = 3, drawSeconds_ = 1, resultSeconds_ = 1.5;
  std::array<std::int32_t, kSeats> points_{};
  std::array<SeatState, kSeats> seats_{};
  // The card up: its holders, and its answer.
  std::int32_t flip_ = -1, answer_ = -1;
  std::array<std::int32_t, 4> holders_{-1, -1, -1, -1};
  double cardSentAt_ = 0;
  std::optional<double> bothSeatedAt_;  // while the duel waits to begin
  std::optional<Claim> best_;           // the quickest right claim so far, undecided
  std::optional<Claim> winner_;         // this round's, once decided
  std::int32_t nextToken_ = 1;
};

}  // namespace qf::server
