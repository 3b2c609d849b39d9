/*
 * Runs a duel as a state machine: calls from the seats arrive through OnCall, and Tick moves the
 * phases on when their time is up. Ready calls from both seats lead to Begin, then rounds of
 * StartRound, DealCard and a decision, until roundsLeft_ reaches zero and the duel ends; a rematch
 * starts again at Begin. Claimed keeps the quickest right claim in best_, and DecideIfSettled
 * waits until no other seat could beat it. Echoes and EchoBack supply the round trips which that
 * judging rests on. All times are the caller's now, in seconds, so they must share one clock.
 */
#include "server/duel_referee.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "rules/card_rules.h"
#include "rules/place_order.h"

namespace qf::server {

namespace d = net::duel;

namespace {

constexpr int kMaxRounds = 50;
constexpr std::size_t kTripsKept = 9;
constexpr std::size_t kEchoesOpen = 8;  // unanswered echoes kept per seat

// Turns milliseconds into seconds within 0 and most: 7000 with a most of 5 gives 5, and a negative
// value gives 0.
double Clamped(d::Millis ms, double most) { return std::clamp(ms.value / 1000.0, 0.0, most); }

}  // namespace

DuelReferee::DuelReferee(RefereeRules rules, std::uint32_t seed, Send send)
    : rules_(rules), random_(seed), send_(std::move(send)) {}

template <class M, class... A>
void DuelReferee::ToSeat(int seat, const M& m, const A&... args) const {
  send_(seat, net::Call{M::object, m.name, RpcTarget::All, d::Encode(m, args...), d::kReferee, d::kReferee});
}

template <class M, class... A>
void DuelReferee::ToAll(const M& m, const A&... args) const {
  ToSeat(0, m, args...);
}

// Both ends of the distribution are included, so n gives 0 to n - 1 and must be at least 1.
int DuelReferee::Draw(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

double DuelReferee::Compensation(int seat) const {
  const SeatState& s = At(seat);
  if (s.trips.empty()) return 0;
  std::vector<double> trips(s.trips.begin(), s.trips.end());
  // Puts just the middle value in its place, which is cheaper than a full sort. Trips of 0.04,
  // 0.30 and 0.06 give 0.06, so one slow echo does not shift the result; of an even count the
  // upper middle is taken.
  std::nth_element(trips.begin(), trips.begin() + static_cast<long>(trips.size() / 2), trips.end());
  return std::min(trips[trips.size() / 2], rules_.maxCompensation);
}

void DuelReferee::SeatTaken(int seat, double now) {
  if (seat < 1 || seat > kSeats) return;
  SeatState& s = At(seat);
  s.present = true;
  s.nextEcho = now;
  // Set once per pairing; SeatLeft clears it, so the start limit counts afresh when both are
  // seated again.
  if (At(1).present && At(2).present && !bothSeatedAt_) bothSeatedAt_ = now;
}

std::vector<int> DuelReferee::HoldingTheStart(double now) const {
  std::vector<int> holding;
  if (phase_ != Phase::Waiting || !bothSeatedAt_ || now - *bothSeatedAt_ < rules_.startSeconds) return holding;
  for (int seat = 1; seat <= kSeats; ++seat)
    if (At(seat).present && !At(seat).ready) holding.push_back(seat);
  return holding;
}

void DuelReferee::SeatLeft(int seat, double now) {
  if (seat < 1 || seat > kSeats) return;
  SeatState& s = At(seat);
  s.present = false;
  s.echoes.clear();
  bothSeatedAt_.reset();
  // The round goes on without it: it simply cannot claim.
  if (phase_ == Phase::Pick) DecideIfSettled(now);
}

void DuelReferee::OnCall(int seat, const net::Call& call, double now) {
  if (seat < 1 || seat > kSeats || !At(seat).present) return;
  SeatState& s = At(seat);
  if (call.method == d::kEchoBack.name) {
    if (auto a = d::Decode(d::kEchoBack, call.args)) EchoBack(seat, std::get<0>(*a).value, now);
  } else if (call.method == d::kReady.name) {
    auto a = d::Decode(d::kReady, call.args);
    if (!a || s.ready || phase_ != Phase::Waiting) return;
    s.ready = true;
    // The duel's length and pauses come from seat 1 alone; the other seat's values are decoded but
    // not used.
    if (seat == 1) {
      rounds_ = std::clamp(std::get<0>(*a).value, 1, kMaxRounds);
      introSeconds_ = Clamped(std::get<1>(*a), 5);
      drawSeconds_ = Clamped(std::get<2>(*a), 2);
      resultSeconds_ = Clamped(std::get<3>(*a), 3);
    }
    if (At(1).ready && At(2).ready) Begin(now);
  } else if (call.method == d::kClaimAnswer.name) {
    auto a = d::Decode(d::kClaimAnswer, call.args);
    // An answer to an earlier round is dropped. One that comes after the decision still carries
    // this round's number and gets through to Claimed.
    if (a && std::get<0>(*a).value == round_) Claimed(seat, std::get<1>(*a), now);
  } else if (call.method == d::kRematch.name) {
    if (phase_ != Phase::Ended || s.rematch || !d::Decode(d::kRematch, call.args)) return;
    s.rematch = true;
    ToAll(d::kRematchAsked, d::Seat{seat});
    if (At(1).rematch && At(2).rematch && At(1).present && At(2).present) Begin(now);
  }
}

void DuelReferee::Begin(double now) {
  phase_ = Phase::Intro;
  phaseEnds_ = now + introSeconds_;
  roundsLeft_ = rounds_;
  // StartRound counts up first, so the first round is 1.
  round_ = 0;
  points_ = {};
  for (SeatState& s : seats_) s.rematch = false;
  ToAll(d::kStartTheGame, d::Rounds{rounds_});
}

void DuelReferee::StartRound(double now) {
  ++round_;
  phase_ = Phase::Draw;
  phaseEnds_ = now + drawSeconds_;
  best_.reset();
  winner_.reset();
  // -1 stands for no card, which is what SendStanding reports until DealCard.
  flip_ = answer_ = -1;
  holders_ = {-1, -1, -1, -1};
  for (SeatState& s : seats_) {
    s.answered = false;
    s.reaction.reset();
  }
  const std::vector<int> order = rules::DrawPlaceOrder([this](int n) { return Draw(n); }, rules::kFigureCount);
  ToAll(d::kSetPlaces, d::Round{round_}, d::Place{order[0]}, d::Place{order[1]}, d::Place{order[2]}, d::Place{order[3]},
        d::Place{order[4]});
  ToAll(d::kStartDraw, d::Round{round_});
}

void DuelReferee::DealCard(double now) {
  const rules::CardDeal deal = rules::DrawCard([this](int n) { return Draw(n); });
  flip_ = deal.flip;
  answer_ = deal.answer;
  holders_ = {deal.face.first.figure, deal.face.first.colour, deal.face.second.figure, deal.face.second.colour};
  phase_ = Phase::Pick;
  phaseEnds_ = now + rules_.roundSeconds;
  cardSentAt_ = now;
  ToAll(d::kDealCard, d::Round{round_}, d::Place{flip_}, d::Figure{holders_[0]}, d::Colour{holders_[1]},
        d::Figure{holders_[2]}, d::Colour{holders_[3]});
}

void DuelReferee::Claimed(int seat, d::Figure figure, double now) {
  SeatState& s = At(seat);
  // With the card sent at 10.0, a claim at 10.62 and a compensation of 0.12, the reaction is 0.50
  // s.
  const double reaction = now - cardSentAt_ - Compensation(seat);
  const bool right = figure.value == answer_;
  // Must come before the phase check below, which would drop a claim made after the round was
  // decided.
  if (phase_ == Phase::RoundOver && winner_ && winner_->seat != seat && !s.answered && right) {
    // Decided already: the loser hears by how much it was later.
    s.answered = true;
    // Can fall below zero without the max, as the seat's compensation may have grown since the
    // decision.
    const double margin = std::max(0.0, reaction - winner_->reaction);
    ToSeat(seat, d::kTooLate, d::Seat{seat}, d::Round{round_}, d::Millis{static_cast<std::int32_t>(margin * 1000)});
    return;
  }
  if (phase_ != Phase::Pick || s.answered) return;
  // One answer a round, right or wrong; a later claim by the same seat is ignored.
  s.answered = true;
  // A right answer quicker than a person can see the card is no answer a person gave.
  if (!right || reaction < rules_.minReaction) return Wrong(seat, now);
  s.reaction = reaction;
  // On an equal reaction the claim that arrived first stays.
  if (!best_ || reaction < best_->reaction) best_ = Claim{seat, reaction};
  DecideIfSettled(now);
}

void DuelReferee::Wrong(int seat, double now) {
  ToAll(d::kThatsToBad, d::Seat{seat}, d::Round{round_});
  DecideIfSettled(now);
}

void DuelReferee::DecideIfSettled(double now) {
  if (phase_ != Phase::Pick) return;
  bool open = false;  // a seat that could still answer
  for (int seat = 1; seat <= kSeats; ++seat) {
    const SeatState& s = At(seat);
    if (!s.present || s.answered) continue;
    // A claim still on its way beats the best one only if it arrives before this.
    if (!best_ || now < cardSentAt_ + best_->reaction + Compensation(seat)) open = true;
  }
  if (open) return;
  if (best_)
    Decide(*best_, now);
  else
    NobodyTook(now);
}

void DuelReferee::Decide(const Claim& winner, double now) {
  winner_ = winner;
  best_.reset();
  ++points_[static_cast<std::size_t>(winner.seat - 1)];
  ToAll(d::kPlayerPoint, d::Seat{winner.seat}, d::Round{round_});
  // A slower right answer that came before the decision.
  for (int seat = 1; seat <= kSeats; ++seat)
    if (const SeatState& s = At(seat); seat != winner.seat && s.reaction)
      ToSeat(seat, d::kTooLate, d::Seat{seat}, d::Round{round_},
             d::Millis{static_cast<std::int32_t>((*s.reaction - winner.reaction) * 1000)});
  EndAfterResult(now);
}

void DuelReferee::NobodyTook(double now) {
  best_.reset();
  ToAll(d::kAllWrongResults, d::Round{round_});
  EndAfterResult(now);
}

void DuelReferee::EndAfterResult(double now) {
  // Counted for rounds nobody took as well, so these also use up the duel's length.
  --roundsLeft_;
  phase_ = Phase::RoundOver;
  phaseEnds_ = now + resultSeconds_;
}

void DuelReferee::Tick(double now) {
  // Run in all phases, so that round trips are known before the first card goes out.
  Echoes(now);
  switch (phase_) {
    case Phase::Intro:
      if (now >= phaseEnds_) StartRound(now);
      return;
    case Phase::Draw:
      if (now >= phaseEnds_) DealCard(now);
      return;
    case Phase::Pick:
      // With a right claim in hand the time limit does not end the round; DecideIfSettled still
      // gives the other seat its compensation.
      if (now >= phaseEnds_ && !best_) return NobodyTook(now);
      DecideIfSettled(now);
      return;
    case Phase::RoundOver:
      if (now < phaseEnds_) return;
      if (roundsLeft_ > 0) return StartRound(now);
      phase_ = Phase::Ended;
      ToAll(d::kTheGameIsOver, d::Points{points_[0]}, d::Points{points_[1]});
      return;
    default:
      return;
  }
}

void DuelReferee::Echoes(double now) {
  for (int seat = 1; seat <= kSeats; ++seat) {
    SeatState& s = At(seat);
    // Only a game that asked for a duel is sent the duel's messages.
    if (!s.present || !s.ready || now < s.nextEcho) continue;
    // Spread over the game's frame: a game answers on its next poll, and echoes
    // in step with its frames would all wait alike, unlike the card.
    s.nextEcho = now + rules_.echoSeconds * std::uniform_real_distribution<double>(0.75, 1.25)(random_);
    const std::int32_t token = nextToken_++;
    s.echoes[token] = now;
    while (s.echoes.size() > kEchoesOpen) s.echoes.erase(s.echoes.begin());
    ToSeat(seat, d::kEcho, d::Token{token});
  }
}

void DuelReferee::EchoBack(int seat, std::int32_t token, double now) {
  SeatState& s = At(seat);
  auto it = s.echoes.find(token);
  if (it == s.echoes.end()) return;  // not sent to it, or answered already
  s.trips.push_back(now - it->second);
  if (s.trips.size() > kTripsKept) s.trips.pop_front();
  // Removed so that an echo sent back twice counts as one trip.
  s.echoes.erase(it);
}

void DuelReferee::SendStanding(int seat) const {
  // Indexed by the value of Phase, so the two must keep the same order.
  static constexpr d::StandingPhase kPhases[] = {d::StandingPhase::Waiting,   d::StandingPhase::Intro,
                                                 d::StandingPhase::Draw,      d::StandingPhase::Pick,
                                                 d::StandingPhase::RoundOver, d::StandingPhase::Ended};
  std::int32_t answered = 0;
  for (int k = 0; k < kSeats; ++k)
    if (seats_[static_cast<std::size_t>(k)].answered) answered |= 1 << k;
  ToSeat(seat, d::kStanding, d::Round{round_}, d::Rounds{roundsLeft_}, d::Points{points_[0]}, d::Points{points_[1]},
         d::PhaseCode{static_cast<std::int32_t>(kPhases[static_cast<int>(phase_)])}, d::Place{flip_},
         d::Figure{holders_[0]}, d::Colour{holders_[1]}, d::Figure{holders_[2]}, d::Colour{holders_[3]},
         d::SeatMask{answered});
}

}  // namespace qf::server
