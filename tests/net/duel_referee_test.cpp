// The server's referee on its own clock: two games with links of known round
// trips, whose players react a known time after their card arrives.
#include "server/duel_referee.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "rules/card_rules.h"

namespace qf::server {
namespace {

namespace d = net::duel;

// A message takes its own argument types, in its order, and nothing else.
template <class... A>
concept MakesAPoint = requires(A... a) {
  d::Encode(d::kPlayerPoint, a...);
};
static_assert(MakesAPoint<d::Seat, d::Round>);
static_assert(!MakesAPoint<d::Round, d::Seat>, "a swapped seat and round does not compile");
static_assert(!MakesAPoint<int, int>);
static_assert(!MakesAPoint<d::Seat>);

TEST(DuelMessages, ArgumentsComeBackAsSentAndOthersAreRefused) {
  const RpcArgs args = d::Encode(d::kTooLate, d::Seat{2}, d::Round{7}, d::Millis{130});
  EXPECT_EQ(args, (RpcArgs{2, 7, 130}));
  const auto back = d::Decode(d::kTooLate, args);
  ASSERT_TRUE(back);
  EXPECT_EQ(std::get<1>(*back), d::Round{7});
  EXPECT_FALSE(d::Decode(d::kTooLate, RpcArgs{2, 7}));
  EXPECT_FALSE(d::Decode(d::kTooLate, RpcArgs{2, std::string("7"), 130}));
}

struct Sent {
  int seat;  // 0: both
  net::Call call;
  double at;
};

// Two games around one referee. Each game's link takes `way` seconds each way
// (as a delay the server's test option adds); its echoes come back `echoHold`
// seconds later still, as a game that lies about its link would answer them.
class Table {
 public:
  explicit Table(RefereeRules rules = {}, int rounds = 3)
      : referee_(rules, 7, [this](int seat, const net::Call& c) {
          sent_.push_back({seat, c, now_});
        }) {
    referee_.SeatTaken(1, now_);
    referee_.SeatTaken(2, now_);
    Say(1, d::kReady, d::Rounds{rounds}, d::Millis{3000}, d::Millis{1000}, d::Millis{1500});
    Say(2, d::kReady, d::Rounds{rounds}, d::Millis{3000}, d::Millis{1000}, d::Millis{1500});
  }

  template <class M, class... A>
  void Say(int seat, const M& m, const A&... args) {
    referee_.OnCall(seat, net::Call{M::object, m.name, RpcTarget::Server, d::Encode(m, args...), seat, 0}, now_);
  }
  // Runs the clock on in 1 ms steps, answering echoes as each game's link would.
  void RunFor(double seconds) {
    const double end = now_ + seconds;
    while (now_ < end - 1e-9) {
      now_ += 0.001;
      for (Pending& p : pending_)
        if (!p.done && p.at <= now_ + 1e-9) {
          p.done = true;
          p.act();
        }
      referee_.Tick(now_);
      for (std::size_t i = seen_; i < sent_.size(); ++i) Echo(sent_[i]);
      seen_ = sent_.size();
    }
  }
  // Until the next card is dealt.
  void RunUntilCard() {
    const int dealt = Count(d::kDealCard.name);
    for (int i = 0; i < 10000 && Count(d::kDealCard.name) == dealt; ++i) RunFor(0.001);
  }
  // The seat's player picks `figure` `reaction` seconds after its card arrives.
  void Pick(int seat, int figure, double reaction) {
    const Sent* card = Last(d::kDealCard.name);
    ASSERT_NE(card, nullptr);
    const double at = card->at + way[seat - 1] + reaction + way[seat - 1];
    const std::int32_t round = referee_.round();
    Later(at, [this, seat, figure, round] { Say(seat, d::kClaimAnswer, d::Round{round}, d::Figure{figure}); });
  }
  int Answer() const {
    const Sent* card = Last(d::kDealCard.name);
    const auto a = d::Decode(d::kDealCard, card->call.args);
    return rules::Judge(
               {{std::get<2>(*a).value, std::get<3>(*a).value}, {std::get<4>(*a).value, std::get<5>(*a).value}})
        ->answer;
  }
  const Sent* Last(const std::string& method) const {
    for (auto it = sent_.rbegin(); it != sent_.rend(); ++it)
      if (it->call.method == method) return &*it;
    return nullptr;
  }
  int Count(const std::string& method) const {
    return static_cast<int>(
        std::count_if(sent_.begin(), sent_.end(), [&](const Sent& s) { return s.call.method == method; }));
  }

  double way[2] = {0, 0};
  double echoHold[2] = {0, 0};
  double now_ = 100;
  DuelReferee referee_;
  std::vector<Sent> sent_;

 private:
  struct Pending {
    double at;
    std::function<void()> act;
    bool done = false;
  };
  void Later(double at, std::function<void()> act) { pending_.push_back({at, std::move(act)}); }
  void Echo(const Sent& s) {
    if (s.call.method != d::kEcho.name) return;
    const int seat = s.seat;
    const d::Token token = std::get<0>(*d::Decode(d::kEcho, s.call.args));
    const std::size_t k = static_cast<std::size_t>(seat - 1);
    Later(s.at + 2 * way[k] + echoHold[k], [this, seat, token] { Say(seat, d::kEchoBack, token); });
  }
  std::vector<Pending> pending_;
  std::size_t seen_ = 0;
};

struct Race {
  const char* name;
  int way1Ms, way2Ms;  // each seat's link, each way
  int hold1Ms;         // seat 1 holds its echoes this long: it pretends to a slower link
  double reaction1, reaction2;
  int winner;    // 0: nobody
  int marginMs;  // told to the loser; -1: no right answer of the loser's
};

class FairJudging : public ::testing::TestWithParam<Race> {};

// The faster hand takes the round whatever the links, up to the cap on what a
// link's delay takes off; the loser is told by how much it was later.
TEST_P(FairJudging, TheQuickerReactionTakesTheRound) {
  const Race r = GetParam();
  Table t;
  t.way[0] = r.way1Ms / 1000.0;
  t.way[1] = r.way2Ms / 1000.0;
  t.echoHold[0] = r.hold1Ms / 1000.0;
  t.RunFor(3.5);  // the intro: round trips measured meanwhile
  t.RunUntilCard();
  const int answer = t.Answer();
  t.Pick(1, answer, r.reaction1);
  t.Pick(2, answer, r.reaction2);
  t.RunFor(2);
  ASSERT_EQ(t.Count(d::kPlayerPoint.name), 1);
  const auto point = d::Decode(d::kPlayerPoint, t.Last(d::kPlayerPoint.name)->call.args);
  EXPECT_EQ(std::get<0>(*point).value, r.winner);
  const Sent* late = t.Last(d::kTooLate.name);
  if (r.marginMs < 0) {
    EXPECT_EQ(late, nullptr);
    return;
  }
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(late->seat, 3 - r.winner) << "told to the loser alone";
  EXPECT_NEAR(std::get<2>(*d::Decode(d::kTooLate, late->call.args)).value, r.marginMs, 4);
}

INSTANTIATE_TEST_SUITE_P(
    Links, FairJudging,
    ::testing::Values(Race{"no_delay_the_second_seat_quicker", 0, 0, 0, 0.6, 0.55, 2, 50},
                      Race{"no_delay_the_first_seat_quicker", 0, 0, 0, 0.5, 0.6, 1, 100},
                      // Its claim comes 50 ms after the rival's, but from a hand 100 ms quicker.
                      Race{"the_quicker_hand_on_a_round_trip_of_150_ms", 75, 0, 0, 0.5, 0.6, 1, 100},
                      Race{"the_quicker_hand_on_the_quicker_link", 0, 75, 0, 0.5, 0.6, 1, 100},
                      // Beyond the cap a slow link counts against its game: 200 ms less 150.
                      Race{"a_round_trip_beyond_the_cap_costs_the_rest", 100, 0, 0, 0.56, 0.6, 2, 10},
                      // Held echoes buy at most the cap: 0.7 - 0.15 beats 0.6, 0.8 - 0.15 does not.
                      Race{"a_pretended_slow_link_gains_the_cap", 0, 0, 1000, 0.7, 0.6, 1, 50},
                      Race{"a_pretended_slow_link_gains_no_more", 0, 0, 1000, 0.8, 0.6, 2, 50},
                      // A right claim quicker than a person never wins; the rival's slow one does.
                      Race{"a_claim_under_100_ms_never_wins", 0, 0, 0, 0.03, 1.5, 2, -1}),
    [](const ::testing::TestParamInfo<Race>& i) { return std::string(i.param.name); });

TEST(DuelReferee, ARightClaimWaitsOnlyAsLongAsAQuickerOneCouldStillCome) {
  Table t;
  t.way[0] = 0.1;  // seat 1's round trip: 200 ms, of which 150 count
  t.RunFor(3.5);
  t.RunUntilCard();
  const double dealt = t.Last(d::kDealCard.name)->at;
  t.Pick(2, t.Answer(), 0.5);  // seat 1 never answers
  t.RunFor(0.5 + 0.148);
  EXPECT_EQ(t.Count(d::kPlayerPoint.name), 0) << "a claim of seat 1's on its way by now could be quicker";
  t.RunFor(0.01);
  ASSERT_EQ(t.Count(d::kPlayerPoint.name), 1);
  EXPECT_NEAR(t.Last(d::kPlayerPoint.name)->at - dealt, 0.65, 0.003);
}

TEST(DuelReferee, WrongAndUnansweredRoundsEndAsRoundsNobodyTookAndTheDuelEnds) {
  RefereeRules rules;
  rules.roundSeconds = 4;
  Table t(rules, 2);
  t.RunFor(3.5);
  t.RunUntilCard();
  // Round 1: both wrong, decided at once.
  const int wrong = (t.Answer() + 1) % rules::kFigureCount;
  t.Pick(1, wrong, 0.3);
  t.Pick(2, wrong, 0.4);
  t.RunFor(0.45);
  EXPECT_EQ(t.Count(d::kThatsToBad.name), 2);
  EXPECT_EQ(t.Count(d::kAllWrongResults.name), 1);
  // Round 2: nobody answers; the limit ends it, not before.
  t.RunUntilCard();
  const double dealt = t.Last(d::kDealCard.name)->at;
  t.RunFor(3.9);
  EXPECT_EQ(t.Count(d::kAllWrongResults.name), 1);
  t.RunFor(0.2);
  ASSERT_EQ(t.Count(d::kAllWrongResults.name), 2);
  EXPECT_NEAR(t.Last(d::kAllWrongResults.name)->at - dealt, 4, 0.002);
  t.RunFor(2);
  ASSERT_EQ(t.Count(d::kTheGameIsOver.name), 1);
  EXPECT_EQ(t.Count(d::kDealCard.name), 2);
  const auto scores = d::Decode(d::kTheGameIsOver, t.Last(d::kTheGameIsOver.name)->call.args);
  EXPECT_EQ(std::get<0>(*scores).value + std::get<1>(*scores).value, 0);
}

TEST(DuelReferee, ARoundGoesOnWithoutASeatThatLeftAndTheStandingSaysWhereItIs) {
  Table t;
  t.RunFor(3.5);
  t.RunUntilCard();
  t.Pick(1, t.Answer(), 0.4);
  t.RunFor(1);
  t.RunUntilCard();  // round 2
  t.referee_.SeatLeft(2, t.now_);
  t.Pick(1, t.Answer(), 0.4);
  t.RunFor(0.401);
  ASSERT_EQ(t.Count(d::kPlayerPoint.name), 2) << "nobody is waited for";
  EXPECT_EQ(t.referee_.points(), (std::array<std::int32_t, 2>{2, 0}));

  t.RunUntilCard();  // round 3, its card up
  const auto card = *d::Decode(d::kDealCard, t.Last(d::kDealCard.name)->call.args);
  t.referee_.SeatTaken(2, t.now_);
  t.referee_.SendStanding(2);
  const Sent* standing = t.Last(d::kStanding.name);
  ASSERT_NE(standing, nullptr);
  EXPECT_EQ(standing->seat, 2);
  const auto s = *d::Decode(d::kStanding, standing->call.args);
  EXPECT_EQ(std::get<0>(s).value, 3);  // round
  EXPECT_EQ(std::get<1>(s).value, 1);  // rounds left
  EXPECT_EQ(std::get<2>(s).value, 2);
  EXPECT_EQ(std::get<3>(s).value, 0);
  EXPECT_EQ(std::get<4>(s).value, static_cast<int>(d::StandingPhase::Pick));
  EXPECT_EQ(std::get<5>(s), std::get<1>(card));  // the card up, holder by holder
  EXPECT_EQ(std::get<6>(s), std::get<2>(card));
  EXPECT_EQ(std::get<9>(s), std::get<5>(card));
}

// What does not fit the duel's state changes nothing: claims for another
// round, a second claim, a start before both are ready.
TEST(DuelReferee, OutOfPlaceCallsChangeNothing) {
  std::vector<std::string> sent;
  DuelReferee referee({}, 1, [&](int, const net::Call& c) { sent.push_back(c.method); });
  referee.SeatTaken(1, 0);
  referee.SeatTaken(2, 0);
  auto say = [&](int seat, const std::string& method, RpcArgs args, double now) {
    referee.OnCall(seat, net::Call{d::kControllerId, method, RpcTarget::Server, std::move(args), seat, 0}, now);
  };
  say(1, "Ready", {10, 3000, 1000, 1500}, 0);
  referee.Tick(5);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "StartTheGame"), 0) << "one game alone is no duel";
  say(2, "Ready", {10}, 5);  // not the message's arguments
  say(3, "Ready", {10, 3000, 1000, 1500}, 5);
  referee.Tick(10);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "StartTheGame"), 0);
  say(2, "Ready", {10, 3000, 1000, 1500}, 10);
  for (double now = 10; now < 14.2; now += 0.01) referee.Tick(now);
  ASSERT_EQ(std::count(sent.begin(), sent.end(), "DealCard"), 1);
  const std::size_t before = sent.size();
  say(1, "ClaimAnswer", {2, 0}, 14.2);   // round 2 is not up
  say(1, "ClaimAnswer", {1, 99}, 14.2);  // no such figure: a wrong answer
  say(1, "ClaimAnswer", {1, 0}, 14.3);   // a second claim
  EXPECT_EQ(std::vector<std::string>(sent.begin() + static_cast<long>(before), sent.end()),
            std::vector<std::string>{"ThatsToBad"});
}

}  // namespace
}  // namespace qf::server
