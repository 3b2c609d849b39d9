// Three quickfive-server processes on one Redis, and games that each reach one
// of them at random: every game ends in a room of two, wherever it started.
// Games in a browser (over WebSocket) are moved only where they can follow.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include "net/metrics_client.h"
#include "platform/enet/enet_room.h"
#include "platform/ws/ws_room.h"
#include "redis_process.h"
#include "server/redis_directory.h"
#include "server_process.h"

namespace qf::test {
namespace {

// A game's lobby, cut to what matching needs: join a random room, make one
// when there is none, and stop once a rival is there.
class Game final : public RoomListener {
 public:
  Game(std::string nickname, RoomSettings settings, bool overWebSocket = false)
      : service_(overWebSocket ? NewWsRoomClient() : NewEnetRoomClient()), settings_(std::move(settings)) {
    service_->SetNickname(std::move(nickname));
    service_->AddListener(this);
    firstServer = settings_.server;
    server = settings_.server;
    service_->ConnectUsingSettings(settings_);
  }
  ~Game() override { service_->RemoveListener(this); }

  bool InRoom() const { return service_->InRoom(); }
  bool Paired() const { return service_->InRoom() && service_->PlayerCount() == 2; }
  void Poll(double now) { service_->Poll(now); }
  std::vector<PeerInfo> Peers() const { return service_->Peers(); }
  const std::string& Nickname() const { return service_->Nickname(); }

  void OnConnectedToMaster() override { service_->JoinRandomRoom(2); }
  void OnMoved(const std::string& to) override {
    server = to;
    ++moves;
  }
  void OnJoinRandomFailed(int16_t, const std::string&) override { service_->CreateRoom({.maxPlayers = 2}); }
  void OnCreateRoomFailed(int16_t, const std::string&) override { service_->JoinRandomRoom(2); }
  void OnJoinedRoom() override { most = std::max(most, service_->PlayerCount()); }
  void OnPeerEntered(const PeerInfo&) override { most = std::max(most, service_->PlayerCount()); }
  void OnPeerLeft(const PeerInfo&) override { ++partnersLost; }
  void OnDisconnected(const std::string& reason) override { lost = reason; }

  std::string firstServer;
  std::string server;  // the one it is on now, unless it went on to a fallback
  int moves = 0;
  int most = 0;
  int partnersLost = 0;
  std::string lost;

 private:
  std::unique_ptr<RoomService> service_;
  RoomSettings settings_;
};

// A friend's lobby: makes a room named by a code, or joins one by its code.
class Friend final : public RoomListener {
 public:
  explicit Friend(int port) : service(NewEnetRoomClient()) {
    service->SetNickname("friend");
    service->AddListener(this);
    RoomSettings s{"", "quickfive-tests", "1"};
    s.server = "127.0.0.1:" + std::to_string(port);
    service->ConnectUsingSettings(s);
  }
  ~Friend() override { service->RemoveListener(this); }
  void OnConnectedToMaster() override { connected = true; }
  void OnMoved(const std::string&) override { ++moves; }
  void OnJoinRandomFailed(int16_t code, const std::string&) override { failed = code; }

  std::unique_ptr<RoomService> service;
  bool connected = false;
  int moves = 0;
  int16_t failed = 0;
};

class ManyServers : public ::testing::Test {
 protected:
  static constexpr double kHeartbeatTtl = 5;  // the servers' own

  void StartServers(int n, const std::vector<std::string>& more = {}) {
    for (int i = 0; i < n; ++i) {
      // The games stand for as many machines, though they all come from 127.0.0.1.
      std::vector<std::string> args{
          "--directory", redis_.Url(), "--max-peers-per-address", "200", "--max-handshakes-per-address", "200"};
      args.insert(args.end(), more.begin(), more.end());
      servers_.push_back(std::make_unique<ServerProcess>(args));
      ports_.push_back(servers_.back()->port());
    }
  }

  // One game that starts at server `at` alone.
  Game& AddGameAt(std::size_t at, const std::string& nickname) {
    return AddGameTo("127.0.0.1:" + std::to_string(ports_[at]), nickname);
  }
  Game& AddGameTo(const std::string& address, const std::string& nickname, bool overWebSocket = false) {
    RoomSettings s{"", "quickfive-tests", "1"};
    s.server = address;
    games_.push_back(std::make_unique<Game>(nickname, s, overWebSocket));
    return *games_.back();
  }
  // Both name each other among their room's peers.
  static bool Together(const Game& a, const Game& b) {
    auto names = [](const Game& g, const Game& other) {
      const std::vector<PeerInfo> peers = g.Peers();
      return std::any_of(peers.begin(), peers.end(), [&](const PeerInfo& p) { return p.nickname == other.Nickname(); });
    };
    return a.Paired() && b.Paired() && names(a, b) && names(b, a);
  }

  // Games that each start at a random server and try the others next.
  void AddGames(int n, const std::string& prefix) {
    for (int i = 0; i < n; ++i) {
      RoomSettings s{"", "quickfive-tests", "1"};
      const std::size_t start = random_() % servers_.size();
      for (std::size_t k = 0; k < servers_.size(); ++k) {
        const std::string address = "127.0.0.1:" + std::to_string(ports_[(start + k) % servers_.size()]);
        if (k == 0)
          s.server = address;
        else
          s.fallbackServers.push_back(address);
      }
      games_.push_back(std::make_unique<Game>(prefix + std::to_string(i), s));
    }
  }

  static double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
  }

  bool PumpUntil(const std::function<bool()>& done, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
      for (auto& g : games_) g->Poll(now);
    }
    return true;
  }

  // The games from `from` on are all in rooms of two, no game twice.
  bool AllPaired(std::size_t from) const {
    for (std::size_t i = from; i < games_.size(); ++i)
      if (!games_[i]->Paired()) return false;
    return true;
  }

  std::string Unpaired(std::size_t from) const {
    std::string out;
    for (std::size_t i = from; i < games_.size(); ++i)
      if (!games_[i]->Paired())
        out += games_[i]->Nickname() + " (on " + games_[i]->server + ", " + games_[i]->lost + ") ";
    return out;
  }

  RedisProcess redis_;
  std::vector<std::unique_ptr<ServerProcess>> servers_;
  std::vector<int> ports_;
  std::vector<std::unique_ptr<Game>> games_;
  std::mt19937 random_{std::random_device{}()};
};

TEST_F(ManyServers, GamesPairAcrossProcessesAndAKilledProcessIsLeftOutWithinTheHeartbeat) {
  StartServers(3);
  AddGames(60, "g");
  const auto startedAt = std::chrono::steady_clock::now();
  ASSERT_TRUE(PumpUntil([&] { return AllPaired(0); }, 30)) << "unpaired: " << Unpaired(0);
  RecordProperty("first_pairing_s", std::to_string(Seconds(startedAt)));

  std::map<std::string, const Game*> byName;
  for (auto& g : games_) byName[g->Nickname()] = g.get();
  int acrossProcesses = 0, moved = 0;
  for (auto& g : games_) {
    EXPECT_EQ(g->most, 2) << g->Nickname();
    const std::vector<PeerInfo> peers = g->Peers();
    ASSERT_EQ(peers.size(), 2u);
    const Game* rival = byName.at(peers[0].nickname == g->Nickname() ? peers[1].nickname : peers[0].nickname);
    // Each names the other: no game counts itself paired with one who sits with a third. (The server a game
    // is on is not compared: one whose first handshake timed out went on to a fallback the test is not told of.)
    const std::vector<PeerInfo> theirs = rival->Peers();
    EXPECT_TRUE(
        std::any_of(theirs.begin(), theirs.end(), [&](const PeerInfo& p) { return p.nickname == g->Nickname(); }))
        << g->Nickname() << " and " << rival->Nickname();
    acrossProcesses += rival->firstServer != g->firstServer;
    moved += g->moves;
  }
  EXPECT_GT(acrossProcesses, 0);
  EXPECT_GT(moved, 0);

  // A process dies; new games pair on the two left, those that pick it first included.
  servers_[0]->Kill();
  const std::size_t before = games_.size();
  const auto killedAt = std::chrono::steady_clock::now();
  AddGames(20, "late");
  ASSERT_TRUE(PumpUntil([&] { return AllPaired(before); }, 30)) << "unpaired: " << Unpaired(before);
  const double took = Seconds(killedAt);
  RecordProperty("late_pairing_s", std::to_string(took));
  EXPECT_LT(took, kHeartbeatTtl) << "the late games took " << took << " s to pair";
  for (std::size_t i = before; i < games_.size(); ++i) EXPECT_EQ(games_[i]->most, 2);
  // Goodbyes while their servers still answer.
  games_.clear();
  for (std::size_t i = 1; i < servers_.size(); ++i) EXPECT_EQ(servers_[i]->Stop(), 0) << servers_[i]->Log();
}

TEST_F(ManyServers, AGameSentToAProcessThatIsGoneGoesBackAndJoinsThere) {
  StartServers(1);
  ports_.push_back(servers_[0]->port());
  // A process that lists a room and keeps its heartbeat, at an address where nothing answers.
  server::RedisDirectoryOptions o;
  std::string error;
  o.address = *server::ParseRedisUrl(redis_.Url(), error);
  o.publicAddress = "127.0.0.1:" + std::to_string(FreeLoopbackPort());
  server::RedisRoomDirectory ghost(o, [](server::LogLevel, const std::string&) {});
  ghost.List(1, "quickfive-tests\n1\n2");  // a room of two
  AddGames(1, "sent");
  AddGames(1, "later");
  ASSERT_TRUE(PumpUntil([&] { return AllPaired(0); }, 15)) << "unpaired: " << Unpaired(0);
  // One of them was sent away; it never arrived, so its one move is the way back.
  EXPECT_EQ(games_[0]->moves + games_[1]->moves, 1);
  for (auto& g : games_) {
    EXPECT_EQ(g->server, g->firstServer) << g->Nickname();
    EXPECT_EQ(g->lost, "") << g->Nickname();
  }
}

TEST_F(ManyServers, TheDirectorysEventsReachTheMetrics) {
  StartServers(2, {"--metrics", "127.0.0.1:0"});
  std::vector<int> metrics;
  for (auto& s : servers_) metrics.push_back(s->PortAfter("event=metrics_listening address=127.0.0.1:"));
  // Published by the server loop twice a second: a value is waited for, not read once.
  auto reaches = [&](std::size_t server, const std::string& sample, double value) {
    return PumpUntil([&] { return Sample(Get(metrics[server], "/metrics").body, sample) == value; }, 5);
  };
  const std::string up = "quickfive_directory_redis_up";
  ASSERT_TRUE(reaches(0, up, 1)) << Get(metrics[0], "/metrics").body;

  // The first game makes a room on server 0; the second, at server 1, is moved there.
  Game& first = AddGameAt(0, "first");
  ASSERT_TRUE(PumpUntil([&] { return first.InRoom(); }, 10));
  Game& second = AddGameAt(1, "second");
  ASSERT_TRUE(PumpUntil([&] { return first.Paired() && second.Paired(); }, 10));
  EXPECT_EQ(second.moves, 1);
  EXPECT_TRUE(reaches(1, "quickfive_directory_claims_total{room=\"elsewhere\"}", 1));
  EXPECT_TRUE(reaches(0, "quickfive_directory_tickets_total{outcome=\"redeemed\"}", 1));
  EXPECT_EQ(Sample(Get(metrics[0], "/metrics").body, "quickfive_directory_tickets_total{outcome=\"refused\"}"), 0);

  // Redis away and back: both counted, and the gauge follows.
  redis_.Stop();
  EXPECT_TRUE(reaches(0, up, 0));
  EXPECT_TRUE(reaches(0, "quickfive_directory_redis_events_total{event=\"lost\"}", 1));
  redis_.Start();
  EXPECT_TRUE(reaches(0, up, 1));
  EXPECT_TRUE(reaches(0, "quickfive_directory_redis_events_total{event=\"back\"}", 1));
  EXPECT_TRUE(first.Paired() && second.Paired()) << "a duel goes on without Redis";
  games_.clear();
  for (auto& s : servers_) EXPECT_EQ(s->Stop(), 0) << s->Log();
}

TEST_F(ManyServers, AFriendJoinsByCodeThroughTheOtherProcess) {
  StartServers(2);
  Friend maker(ports_[0]), joiner(ports_[1]);
  auto poll = [&] {
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    maker.service->Poll(now);
    joiner.service->Poll(now);
  };
  auto until = [&](const std::function<bool()>& done) {
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10); !done();) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      poll();
    }
    return true;
  };
  ASSERT_TRUE(until([&] { return maker.connected && joiner.connected; }));
  ASSERT_TRUE(maker.service->CreateRoom({.maxPlayers = 2, .friendCode = true}));
  ASSERT_TRUE(until([&] { return maker.service->InRoom(); }));
  const std::string code = maker.service->RoomName();
  ASSERT_EQ(code.size(), kFriendCodeLength);

  ASSERT_TRUE(joiner.service->JoinNamedRoom(code));
  ASSERT_TRUE(until([&] { return maker.service->PlayerCount() == 2 && joiner.service->PlayerCount() == 2; }));
  EXPECT_EQ(joiner.moves, 1);
  EXPECT_EQ(joiner.service->RoomName(), code);
  EXPECT_EQ(joiner.failed, 0);
}

TEST_F(ManyServers, AGameInABrowserIsMovedToTheMakersProcessOverWebSocketAndMeetsIt) {
  StartServers(2, {"--ws", "127.0.0.1:0"});
  const std::string ws[] = {servers_[0]->WsAddress(), servers_[1]->WsAddress()};
  struct Case {
    const char* name;
    bool makerInBrowser;
  } cases[] = {{"a desktop maker", false}, {"a maker in a browser", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game& maker = AddGameTo(c.makerInBrowser ? ws[1] : servers_[1]->Address(), "maker", c.makerInBrowser);
    ASSERT_TRUE(PumpUntil([&] { return maker.InRoom(); }, 10)) << maker.lost;
    Game& joiner = AddGameTo(ws[0], "joiner", true);
    ASSERT_TRUE(PumpUntil([&] { return Together(maker, joiner); }, 10)) << Unpaired(0);
    EXPECT_EQ(joiner.moves, 1);
    EXPECT_EQ(joiner.server, ws[1]) << "sent to the WebSocket listener, not the UDP port";
    EXPECT_EQ(maker.moves, 0);
    EXPECT_EQ(maker.most, 2);
    games_.clear();
  }
  for (auto& s : servers_) EXPECT_EQ(s->Stop(), 0) << s->Log();
}

TEST_F(ManyServers, AProcessWithoutWebSocketIsPassedOverForABrowserAndStillTakesDesktopGames) {
  StartServers(1, {"--ws", "127.0.0.1:0"});
  StartServers(1);  // UDP only
  const std::string ws = servers_[0]->WsAddress();
  Game& udpMaker = AddGameAt(1, "udp-maker");
  ASSERT_TRUE(PumpUntil([&] { return udpMaker.InRoom(); }, 10));
  // The older room is where a browser cannot go: the game makes its own.
  Game& browser = AddGameTo(ws, "browser", true);
  ASSERT_TRUE(PumpUntil([&] { return browser.InRoom(); }, 10)) << browser.lost;
  EXPECT_EQ(browser.moves, 0);
  EXPECT_FALSE(browser.Paired());
  // The first room is still listed for desktop games, the second takes them too.
  Game& first = AddGameAt(0, "desktop-1");
  ASSERT_TRUE(PumpUntil([&] { return Together(udpMaker, first); }, 10)) << Unpaired(0);
  EXPECT_EQ(first.moves, 1);
  Game& second = AddGameAt(1, "desktop-2");
  ASSERT_TRUE(PumpUntil([&] { return Together(browser, second); }, 10)) << Unpaired(0);
  EXPECT_EQ(second.moves, 1);
  games_.clear();
  for (auto& s : servers_) EXPECT_EQ(s->Stop(), 0) << s->Log();
}

TEST(OneServer, HasNoDirectoryMetricsWithoutRedis) {
  ServerProcess server({"--metrics", "127.0.0.1:0"});
  const int metrics = server.PortAfter("event=metrics_listening address=127.0.0.1:");
  std::string body;
  for (int i = 0; i < 100 && body.empty(); ++i) {
    body = Get(metrics, "/metrics").body;
    if (body.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(body.find("quickfive_peers"), std::string::npos) << body;
  EXPECT_EQ(body.find("quickfive_directory_"), std::string::npos) << body;
}

}  // namespace
}  // namespace qf::test
