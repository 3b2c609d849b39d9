// Three quickfive-server processes on one Redis, and games that each reach one
// of them at random: every game ends in a room of two, wherever it started.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include "platform/enet/enet_room.h"
#include "redis_process.h"
#include "server_process.h"

namespace qf::test {
namespace {

// A game's lobby, cut to what matching needs: join a random room, make one
// when there is none, and stop once a rival is there.
class Game final : public RoomListener {
 public:
  Game(std::string nickname, RoomSettings settings) : service_(NewEnetRoomClient()), settings_(std::move(settings)) {
    service_->SetNickname(std::move(nickname));
    service_->AddListener(this);
    firstServer = settings_.server;
    server = settings_.server;
    service_->ConnectUsingSettings(settings_);
  }
  ~Game() override { service_->RemoveListener(this); }

  bool Paired() const { return service_->InRoom() && service_->PlayerCount() == 2; }
  void Poll(double now) { service_->Poll(now); }
  std::vector<PeerInfo> Peers() const { return service_->Peers(); }
  const std::string& Nickname() const { return service_->Nickname(); }

  void OnConnectedToMaster() override { service_->JoinRandomRoom(); }
  void OnMoved(const std::string& to) override {
    server = to;
    ++moves;
  }
  void OnJoinRandomFailed(int16_t, const std::string&) override { service_->CreateRoom({.maxPlayers = 2}); }
  void OnCreateRoomFailed(int16_t, const std::string&) override { service_->JoinRandomRoom(); }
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

class ManyServers : public ::testing::Test {
 protected:
  static constexpr double kHeartbeatTtl = 5;  // the servers' own

  void StartServers(int n) {
    for (int i = 0; i < n; ++i)
      servers_.push_back(std::make_unique<ServerProcess>(
          std::vector<std::string>{"--directory", redis_.Url(), "--max-peers-per-address", "200"}));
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
  for (auto& s : servers_) ports_.push_back(s->port());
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
    EXPECT_EQ(rival->server, g->server) << "a room is on one process";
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

}  // namespace
}  // namespace qf::test
