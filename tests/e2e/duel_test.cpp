// A whole online duel between two quickfive programs, headless and paced to
// the wall clock, through a quickfive-server of the test's own on loopback.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/metrics_client.h"
#include "net/server_process.h"
#include "platform/room.h"
#include "support/game_process.h"
#include "support/program_folder.h"
#include "support/trace_lines.h"

extern char** environ;

namespace qf {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// A duel as these tests play it over the wall clock: the same calls in the same order, with fewer rounds
// and quicker waits. One test plays the game's own length.
constexpr int kShortRounds = 3, kFullRounds = 10;
constexpr const char* kShortWaits = "0.25";

std::vector<std::string> Lengths(int rounds, const char* waitScale = kShortWaits) {
  return {"--duel-rounds", std::to_string(rounds), "--duel-wait-scale", waitScale};
}

// A game that reaches the test's one server.
class Game : public test::GameProcess {
 public:
  Game(const fs::path& dir, const std::string& script, const std::string& server, double until,
       const std::vector<std::string>& lengths = Lengths(kShortRounds))
      : GameProcess(dir, script, until, With({"--server", server}, lengths)) {}

 private:
  static std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
};

std::string Script(double reaction) {
  return "0.5 click Duel\n"
         "1 click Play\n"
         "on NewCard +" +
         std::to_string(reaction) +
         " tap-answer\n"
         "on IsGameOver*1 +1 quit\n";
}

bool Has(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class DuelE2e : public test::ProgramFolder {};

std::string Scores(const Game& g) {
  const auto one = g.Texts("Score1"), two = g.Texts("Score2");
  return (one.empty() ? "0" : one.back()) + ":" + (two.empty() ? "0" : two.back());
}

TEST_F(DuelE2e, AnOperatorSeesADuelInTheMetrics) {
  test::ServerProcess server({"--metrics", "127.0.0.1:0"});
  ASSERT_NE(server.port(), 0);
  const int metrics = server.PortAfter("event=metrics_listening address=127.0.0.1:");
  ASSERT_NE(metrics, 0) << server.Log();
  // Two rounds are calls enough to be seen.
  Game ann(Path("ann"), Script(0.6), server.Address(), 90, Lengths(2));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // Ann makes the room, Bob finds it
  Game bob(Path("bob"), Script(0.9), server.Address(), 90, Lengths(2));
  // While they play, an operator sees two peers in one full room, relaying, and a healthy server.
  std::string seen;
  for (int i = 0; i < 300; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(100))) {
    seen = test::Get(metrics, "/metrics").body;
    if (test::Sample(seen, "quickfive_peers") == 2 && test::Sample(seen, "quickfive_rooms{state=\"unlisted\"}") == 1 &&
        test::Sample(seen, "quickfive_relay_latency_seconds_count") > 20)
      break;
  }
  EXPECT_EQ(test::Sample(seen, "quickfive_peers"), 2) << seen;
  EXPECT_EQ(test::Sample(seen, "quickfive_room_joins_total"), 1) << seen;
  EXPECT_GT(test::Sample(seen, "quickfive_relay_latency_seconds_count"), 20) << seen;
  EXPECT_EQ(test::Get(metrics, "/health").status, 200);
  EXPECT_EQ(ann.Wait(100), 0) << ann.Errors();
  EXPECT_EQ(bob.Wait(20), 0) << bob.Errors();
  EXPECT_EQ(Scores(ann), Scores(bob));
}

// The server's delay towards each game (the 1st connection, which makes the
// room, and the 2nd), how much sooner than the other each reacts (one of the
// two is 0), and the duel's rounds.
struct Delays {
  int toAnn, toBob;
  int annSoonerMs, bobSoonerMs;
  int rounds = kShortRounds;  // kFullRounds: the game's own length, waits and all
};

class DuelOverALink : public DuelE2e, public ::testing::WithParamInterface<Delays> {};

// The quicker hand takes every round whatever the link, up to what the server
// takes off a slow one (150 ms of its round trip): both games end with one
// result, and each is paid what its label shows.
TEST_P(DuelOverALink, TheQuickerHandTakesTheRoundsAndBothEndWithOneResult) {
  const Delays d = GetParam();
  test::ServerProcess server({"--delay-ms", std::to_string(d.toAnn), "--delay-ms-even", std::to_string(d.toBob)});
  ASSERT_NE(server.port(), 0);
  const auto lengths = d.rounds == kFullRounds ? std::vector<std::string>{} : Lengths(d.rounds);
  constexpr double kSlower = 0.6;
  Game ann(Path("ann"), Script(kSlower - d.annSoonerMs / 1000.0), server.Address(), 110, lengths);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // Ann makes the room, Bob finds it
  Game bob(Path("bob"), Script(kSlower - d.bobSoonerMs / 1000.0), server.Address(), 110, lengths);
  EXPECT_EQ(ann.Wait(120), 0) << ann.Errors();
  EXPECT_EQ(bob.Wait(20), 0) << bob.Errors();

  for (Game* g : {&ann, &bob}) {
    SCOPED_TRACE(g == &ann ? "Ann's trace" : "Bob's trace");
    const auto log = g->Texts("LobbyLog");
    ASSERT_FALSE(log.empty());
    if (g == &ann) {
      EXPECT_TRUE(Has(log, "\nNo Rooms to Join, creating one...\nRoom Created\nPlayer is Joined")) << log.back();
    } else {
      EXPECT_NE(log.back().find("\nConnected to server\nPlayer is Joined"), std::string::npos) << log.back();
    }
    EXPECT_TRUE(Has(g->Texts("PlayerCount"), "2/2"));

    const auto screen = g->Texts("ScreenText");
    ASSERT_FALSE(screen.empty());
    const std::string& result = screen.back();
    EXPECT_TRUE(result == "Tie!" || result.ends_with(" is the Champion!")) << result;
    int rounds = 0;
    for (const std::string& t : screen) rounds += t.rfind("Point to ", 0) == 0 || t == "No points";
    EXPECT_EQ(rounds, d.rounds);
    EXPECT_EQ(g->Calls("in", "DealCard"), d.rounds) << "one card a round";
    EXPECT_EQ(g->Calls("in", "TheGameIsOver"), 1);

    // Its own reward, once, as its label shows it.
    const int number = g->Number();
    ASSERT_TRUE(number == 1 || number == 2);
    const auto coins = g->Texts("Coins" + std::to_string(number) + "Text");
    ASSERT_FALSE(coins.empty());
    std::vector<Json> stores;
    for (const Json& j : g->Lines("store"))
      if (j["key"] == "MyCoins") stores.push_back(j);
    ASSERT_EQ(stores.size(), 1u);
    EXPECT_EQ("+" + std::to_string(stores[0]["int"].get<int>()), coins.back());
  }
  // One result, the quicker hand's: the same scores on both.
  EXPECT_EQ(Scores(ann), Scores(bob));
  const std::string all = std::to_string(d.rounds);
  EXPECT_EQ(Scores(ann), d.annSoonerMs > 0 ? all + ":0" : "0:" + all);
  EXPECT_EQ(ann.Texts("ScreenText").back(), bob.Texts("ScreenText").back());
  EXPECT_EQ(ann.Calls("in", "DealCard"), d.rounds) << "dealt by the referee";
  EXPECT_EQ(ann.Calls("out", "DealCard") + bob.Calls("out", "DealCard"), 0);
}

INSTANTIATE_TEST_SUITE_P(Delays, DuelOverALink,
                         ::testing::Values(Delays{0, 0, 0, 100}, Delays{0, 150, 0, 100}, Delays{0, 150, 100, 0},
                                           Delays{150, 0, 0, 100}, Delays{0, 300, 0, 250},
                                           Delays{50, 300, 0, 250, kFullRounds}),
                         [](const ::testing::TestParamInfo<Delays>& i) {
                           const Delays& d = i.param;
                           return "to_ann_" + std::to_string(d.toAnn) + "ms_to_bob_" + std::to_string(d.toBob) + "ms_" +
                                  (d.annSoonerMs ? "ann" : "bob") + "_sooner_by_" +
                                  std::to_string(d.annSoonerMs + d.bobSoonerMs) + "ms" +
                                  (d.rounds == kFullRounds ? "_full_length" : "");
                         });

TEST_F(DuelE2e, ARivalKilledMidDuelIsReportedAndTheServerGoesOn) {
  // Its seat is kept a second for it, then let go.
  test::ServerProcess server({"--peer-timeout-ms", "2000", "--resume-ms", "1000"});
  ASSERT_NE(server.port(), 0);
  // Rounds enough that Ann still plays when the server drops Bob.
  Game ann(Path("ann"), Script(0.6), server.Address(), 40, Lengths(8));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  Game bob(Path("bob"), Script(0.9), server.Address(), 40, Lengths(8));
  // Two rounds in, Bob's program dies without a word.
  for (int i = 0; i < 400; ++i) {
    int points = 0;
    for (const std::string& t : ann.Texts("ScreenText")) points += t.rfind("Point to ", 0) == 0;
    if (points >= 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  bob.Kill();
  EXPECT_EQ(ann.Wait(60), 0) << ann.Errors();
  EXPECT_TRUE(Has(ann.Texts("ScreenText"), "The rival is Disconnected"));
  bool home = false;
  for (const Json& j : ann.Lines("active")) home |= j["object"] == "Home" && j["value"] == true;
  EXPECT_TRUE(home);

  // The server still serves: a newcomer makes a room of its own.
  Game cid(Path("cid"), "0.5 click Duel\n1 click Play\n4 quit\n", server.Address(), 10);
  EXPECT_EQ(cid.Wait(20), 0) << cid.Errors();
  bool joined = false;
  for (const Json& j : cid.Lines("room")) joined |= j["what"] == "joined";
  EXPECT_TRUE(joined);
}

bool HomeShown(const Game& g) {
  bool home = false;
  for (const Json& j : g.Lines("active"))
    if (j["object"] == "Home") home = j["value"];
  return home;
}

bool ToldTheConnectionWasLost(const Game& g) {
  const auto texts = g.Texts("ScreenText");
  return !texts.empty() && texts.back() == "The connection to the server was lost" && HomeShown(g);
}

TEST_F(DuelE2e, AServerGoneMidDuelEndsItOnBothWithTheWayHome) {
  test::ServerProcess server;
  ASSERT_NE(server.port(), 0);
  // The game's own rounds: the duel is still on when the games give the server up.
  Game ann(Path("ann"), Script(0.6), server.Address(), 60, Lengths(kFullRounds));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  Game bob(Path("bob"), Script(0.9), server.Address(), 60, Lengths(kFullRounds));
  for (int i = 0; i < 600; ++i) {
    int points = 0;
    for (const std::string& t : bob.Texts("ScreenText")) points += t.rfind("Point to ", 0) == 0;
    if (points >= 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  server.Kill();
  const auto killed = std::chrono::steady_clock::now();
  // Each first tries to take its seat back, as after a change of network, for as long as a server keeps one.
  while (!(ToldTheConnectionWasLost(ann) && ToldTheConnectionWasLost(bob)) &&
         std::chrono::steady_clock::now() - killed < std::chrono::seconds(35))
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(ToldTheConnectionWasLost(ann)) << ann.Texts("ScreenText").back();
  EXPECT_TRUE(ToldTheConnectionWasLost(bob)) << bob.Texts("ScreenText").back();
  for (Game* g : {&ann, &bob})
    for (const Json& j : g->Lines("store")) EXPECT_NE(j["key"], "MyCoins") << "nothing is paid for a broken duel";
  EXPECT_EQ(Scores(ann), Scores(bob)) << "both stop at the last decision";
}

// Bob's program is frozen mid-duel for longer than the server waits for a
// silent peer and keeps its seat: Ann is told her rival left and plays the
// duel to its end, paid once; Bob, once he runs again, is told that the
// connection was lost, has Home and is not paid.
TEST_F(DuelE2e, AGameFrozenMidDuelFindsTheWayHomeWhenItRunsAgain) {
  test::ServerProcess server({"--peer-timeout-ms", "2000", "--resume-ms", "1000"});
  ASSERT_NE(server.port(), 0);
  // Rounds enough that Ann plays on well after the server drops Bob.
  Game ann(Path("ann"), Script(0.6), server.Address(), 70, Lengths(14));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  Game bob(Path("bob"), Script(0.9), server.Address(), 70, Lengths(14));
  for (int i = 0; i < 600; ++i) {
    int points = 0;
    for (const std::string& t : bob.Texts("ScreenText")) points += t.rfind("Point to ", 0) == 0;
    if (points >= 1) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  bob.Stop();
  // Past the server's wait for a silent peer and the second it keeps the seat.
  std::this_thread::sleep_for(std::chrono::seconds(7));
  bob.Continue();
  EXPECT_EQ(ann.Wait(70), 0) << ann.Errors();
  // Bob's duel never ends: he is stopped once he has been told.
  for (int i = 0; i < 300 && !ToldTheConnectionWasLost(bob); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  bob.Terminate();
  EXPECT_EQ(bob.Wait(10), 128 + SIGTERM) << bob.Errors();
  EXPECT_TRUE(Has(ann.Texts("ScreenText"), "The rival is Disconnected"));
  const std::string result = ann.Texts("ScreenText").back();
  EXPECT_TRUE(result == "Tie!" || result.ends_with(" is the Champion!")) << result;
  EXPECT_TRUE(ToldTheConnectionWasLost(bob)) << bob.Texts("ScreenText").back();
  for (Game* g : {&ann, &bob}) {
    EXPECT_TRUE(HomeShown(*g));
    int paid = 0;
    for (const Json& j : g->Lines("store")) paid += j["key"] == "MyCoins";
    EXPECT_EQ(paid, g == &ann ? 1 : 0);
  }
}

// Ann makes a room for a friend and passes its code on; Bob types it in. Cid,
// searching at random at the same time, never finds their room.
TEST_F(DuelE2e, TwoGamesMeetByAFriendsCodeWhileARandomSearchGetsARoomOfItsOwn) {
  test::ServerProcess server;
  ASSERT_NE(server.port(), 0);
  // Each ends once the duel has begun; Cid once it has had time to find a room.
  const std::string begun = "on StartNewRound*1 +1 quit\n";
  Game ann(Path("ann"), "0.5 click Duel\n1 click Play\n2 click FriendCreate\n" + begun, server.Address(), 16);
  Game cid(Path("cid"), "0.5 click Duel\n2.5 click Play\n8 quit\n", server.Address(), 16);
  std::string code;
  for (int i = 0; i < 200 && code.empty(); ++i) {
    for (const std::string& t : ann.Texts("FriendCode")) code = t;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(code.size(), kFriendCodeLength);
  std::string lower;  // typed as a player might
  for (char c : code) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  Game bob(Path("bob"),
           "0.5 click Duel\n1 click Play\n2 type FriendCodeInput " + lower + "\n2.5 click FriendJoin\n" + begun,
           server.Address(), 10);
  EXPECT_EQ(bob.Wait(20), 0) << bob.Errors();
  EXPECT_EQ(ann.Wait(20), 0) << ann.Errors();
  EXPECT_EQ(cid.Wait(20), 0) << cid.Errors();

  for (Game* g : {&ann, &bob}) {
    SCOPED_TRACE(g == &ann ? "Ann's trace" : "Bob's trace");
    EXPECT_TRUE(Has(g->Texts("PlayerCount"), "2/2"));
    EXPECT_TRUE(Has(g->Texts("ScreenText"), "Ready?")) << "the duel runs as any duel";
    for (const Json& j : g->Lines("script")) EXPECT_TRUE(j["ok"].get<bool>()) << j.dump();
  }
  EXPECT_NE(ann.Texts("LobbyLog").back().find("Give your friend the code " + code), std::string::npos);
  EXPECT_FALSE(Has(cid.Texts("PlayerCount"), "2/2"));
  EXPECT_TRUE(Has(cid.Texts("PlayerCount"), "1/2")) << "a room of its own";
}

// Both press Rematch at the first duel's end: a second duel in the same room,
// paid apart, and both games end it alike.
TEST_F(DuelE2e, TwoGamesPlayTwoDuelsInOneRoomByRematch) {
  test::ServerProcess server;
  ASSERT_NE(server.port(), 0);
  const std::string script =
      "0.5 click Duel\n1 click Play\non NewCard +0.4 tap-answer\n"
      "on IsGameOver*1 +2 click Rematch\n";
  Game ann(Path("ann"), script, server.Address(), 60);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  Game bob(Path("bob"), script, server.Address(), 60);
  // A script cannot tell the second end from the first: both are stopped once both are paid twice.
  auto paidTwice = [](const Game& g) {
    int paid = 0;
    for (const Json& j : g.Lines("store")) paid += j["key"] == "MyCoins";
    return paid >= 2;
  };
  for (int i = 0; i < 600 && !(paidTwice(ann) && paidTwice(bob)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ann.Terminate();
  bob.Terminate();
  EXPECT_EQ(ann.Wait(10), 128 + SIGTERM) << ann.Errors();
  EXPECT_EQ(bob.Wait(10), 128 + SIGTERM) << bob.Errors();
  for (Game* g : {&ann, &bob}) {
    SCOPED_TRACE(g == &ann ? "Ann's trace" : "Bob's trace");
    int gameOvers = 0, joins = 0;
    for (const Json& j : g->Lines("event")) gameOvers += j["name"] == "IsGameOver";
    for (const Json& j : g->Lines("room")) joins += j["what"] == "joined";
    EXPECT_EQ(gameOvers, 2);
    EXPECT_EQ(joins, 1) << "one room for both duels";
    EXPECT_EQ(g->Calls("in", "StartTheGame"), 2);
    const auto coins = g->Texts("Coins" + std::to_string(g->Number()) + "Text");
    std::vector<int> stored;
    for (const Json& j : g->Lines("store"))
      if (j["key"] == "MyCoins") stored.push_back(j["int"]);
    ASSERT_EQ(stored.size(), 2u) << "paid per duel";
    ASSERT_GE(coins.size(), 2u);
    EXPECT_EQ("+" + std::to_string(stored[1] - stored[0]), coins.back());
  }
  EXPECT_EQ(Scores(ann), Scores(bob));
  EXPECT_EQ(ann.Texts("ScreenText").back(), bob.Texts("ScreenText").back());
}

}  // namespace
}  // namespace qf
