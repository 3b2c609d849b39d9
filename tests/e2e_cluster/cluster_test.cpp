// Real quickfive programs on three quickfive-server processes that share one
// Redis, each game starting at a random one of them as its room settings make
// it: every game ends in a room of two, wherever it started; once a process is
// killed, the games that come next pair on the other two.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "net/redis_process.h"
#include "net/server_process.h"
#include "support/game_process.h"
#include "support/program_folder.h"

namespace qf::test {
namespace {

using Json = nlohmann::json;

// What one game's trace and the servers' logs say about where it went.
struct Seat {
  std::string nickname;
  bool made = false;        // it made the room, and was the one there first
  std::string partner;      // for the maker: who entered
  int most = 0;             // the largest room count it saw
  int moves = 0;            // `moved` lines
  std::string firstServer;  // the first to hear its hello
  double pairedAt = -1;     // seconds since its launch
};

class Cluster : public ProgramFolder {
 protected:
  void SetUp() override {
    ProgramFolder::SetUp();
    for (int i = 0; i < 3; ++i) {
      // The games stand for as many machines, though they all come from 127.0.0.1.
      servers_.push_back(std::make_unique<ServerProcess>(std::vector<std::string>{
          "--directory", redis_.Url(), "--max-peers-per-address", "200", "--max-handshakes-per-address", "200"}));
      ASSERT_NE(servers_.back()->port(), 0);
    }
    // A copy of the program with room settings of its own beside it, as the shipped file would list the servers.
    fs::create_directories(Path("bin"));
    program_ = Path("bin") / "quickfive";
    std::error_code linked;
    fs::create_hard_link(fs::path(QF_BINARY_DIR) / "quickfive", program_, linked);
    if (linked) fs::copy_file(fs::path(QF_BINARY_DIR) / "quickfive", program_);
    Json settings = Json::parse(ReadFile(fs::path(QF_SOURCE_DIR) / "assembly" / "room_settings.json"));
    settings["server"] = Json::array();
    for (auto& s : servers_) settings["server"].push_back(s->Address());
    std::ofstream(Path("bin") / "room_settings.json") << settings.dump();
  }

  // Games launched a little apart, as players arrive: each names itself, asks for a duel and quits once it starts.
  void Launch(int n, const std::string& prefix) {
    for (int i = 0; i < n; ++i) {
      const std::string name = prefix + std::to_string(i);
      const std::string script = "0.2 type NameField " + name +
                                 "\n0.3 click NameConfirm\n0.5 click Duel\n0.8 click Play\n"
                                 "on StartNewRound*1 +0.1 quit\n";
      games_.push_back(std::make_unique<GameProcess>(Path(name), script, 45, std::vector<std::string>{}, program_));
      names_.push_back(name);
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
  }

  // Waits for the games from `from` on to end, and reads where each went.
  std::map<std::string, Seat> Finish(std::size_t from) {
    std::map<std::string, Seat> seats;
    for (std::size_t i = from; i < games_.size(); ++i) {
      EXPECT_EQ(games_[i]->Wait(60), 0) << names_[i] << ": " << games_[i]->Errors();
      Seat& s = seats[names_[i]];
      s.nickname = names_[i];
      for (const Json& j : games_[i]->Lines("room")) {
        if (j.contains("count")) s.most = std::max(s.most, j["count"].get<int>());
        if (j["what"] == "moved") ++s.moves;
        if (j["what"] == "created") s.made = true;
        if (j["what"] == "entered" && s.made && s.partner.empty()) s.partner = j["nickname"];
        if (s.pairedAt < 0 && j.contains("count") && j["count"] == 2 &&
            (j["what"] == "joined" || j["what"] == "entered"))
          s.pairedAt = j["t"];
      }
    }
    // The first server to hear a game's hello is the one it first connected to (a moved game says hello again).
    std::map<std::string, std::string> firstHeard;  // nickname: time stamp
    for (auto& server : servers_) {
      std::istringstream log(server->Log());
      for (std::string line; std::getline(log, line);) {
        const auto at = line.find(" event=hello ");
        const auto nick = line.find(" nickname=");
        if (at == std::string::npos || nick == std::string::npos) continue;
        const std::string name = line.substr(nick + 10, line.find(' ', nick + 10) - nick - 10);
        const std::string stamp = line.substr(3, line.find(' ') - 3);  // ts=...
        auto it = seats.find(name);
        if (it == seats.end()) continue;
        if (!firstHeard.count(name) || stamp < firstHeard[name]) {
          firstHeard[name] = stamp;
          it->second.firstServer = server->Address();
        }
      }
    }
    return seats;
  }

  // Every game in a room of two with one other, named by the one who made it.
  void ExpectPairs(const std::map<std::string, Seat>& seats) {
    std::map<std::string, int> named;
    for (const auto& [name, s] : seats) {
      EXPECT_EQ(s.most, 2) << name << " never had a room of two, or had a larger one";
      if (s.made) {
        EXPECT_TRUE(seats.count(s.partner)) << name << " was joined by " << s.partner;
        ++named[s.partner];
      }
    }
    for (const auto& [name, s] : seats) {
      if (s.made) continue;
      EXPECT_EQ(named[name], 1) << name << " joined a room, named by that many makers";
    }
  }

  RedisProcess redis_;
  std::vector<std::unique_ptr<ServerProcess>> servers_;
  fs::path program_;
  std::vector<std::unique_ptr<GameProcess>> games_;
  std::vector<std::string> names_;
};

TEST_F(Cluster, SixtyGamesPairAcrossThreeProcessesAndTwentyMorePairOnTheTwoLeftAfterOneIsKilled) {
  Launch(60, "g");
  const std::map<std::string, Seat> first = Finish(0);
  ExpectPairs(first);
  int across = 0, moved = 0;
  for (const auto& [name, s] : first) {
    EXPECT_NE(s.firstServer, "") << name << " was heard by no server";
    moved += s.moves > 0;
    if (s.made && first.count(s.partner)) across += first.at(s.partner).firstServer != s.firstServer;
  }
  EXPECT_GT(across, 0) << "no pair had started on different processes";
  EXPECT_GT(moved, 0) << "no game was moved";
  RecordProperty("pairs_across_processes", across);
  RecordProperty("games_moved", moved);

  // One process dies without a word; the room settings still list it.
  const std::string dead = servers_[0]->Address();
  servers_[0]->Kill();
  const std::size_t before = games_.size();
  Launch(20, "late");
  const std::map<std::string, Seat> late = Finish(before);
  ExpectPairs(late);
  double slowest = 0;
  for (const auto& [name, s] : late) {
    EXPECT_NE(s.firstServer, dead) << name;
    slowest = std::max(slowest, s.pairedAt);
  }
  // From launch to a room of two, the game's own pauses included (0.8 s to Play, 2 s in the lobby).
  RecordProperty("late_slowest_pairing_s", std::to_string(slowest));
  for (std::size_t i = 1; i < servers_.size(); ++i) EXPECT_EQ(servers_[i]->Stop(), 0) << servers_[i]->Log();
}

}  // namespace
}  // namespace qf::test
