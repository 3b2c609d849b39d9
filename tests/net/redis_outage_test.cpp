// Real servers sharing a real Redis that goes away and comes back.
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "directory_fixture.h"
#include "server/room_server.h"

namespace qf::test {
namespace {

// Commands Redis has run since it started.
long CommandsRun(const RedisProcess& redis) {
  const std::string info = redis.Command({"INFO", "stats"});
  const std::string mark = "total_commands_processed:";
  const auto at = info.find(mark);
  return at == std::string::npos ? -1 : std::stol(info.substr(at + mark.size()));
}

using RedisOutage = DirectoryFixture;

// Rooms made and left at a bot's pace while Redis is away: none of them is
// written to Redis once it is back, and a duel's calls go on at once meanwhile.
TEST_F(RedisOutage, RoomsMadeAndLeftWhileRedisIsAwayCostNothingWhenItIsBack) {
  StartServer({"--directory", redis_.Url(), "--max-peers-per-address", "1000", "--max-handshakes-per-address", "1000",
               "--max-peers", "4000"});
  RawPeer* ann = nullptr;
  RawPeer* bob = nullptr;
  ASSERT_TRUE(Met(ann, bob));

  redis_.Stop();
  std::size_t made = 0;
  const auto floodStart = std::chrono::steady_clock::now();
  while (Since(floodStart) < 2.0) {
    std::vector<std::unique_ptr<RawPeer>> wave;
    for (int i = 0; i < 64; ++i) wave.push_back(std::make_unique<RawPeer>(server_->port()));
    const auto all = [&](const std::function<bool(RawPeer&)>& done) {
      return Pump([&] {
        for (auto& p : wave) p->Service();
        return std::all_of(wave.begin(), wave.end(), [&](auto& p) { return done(*p); });
      });
    };
    ASSERT_TRUE(all([](RawPeer& p) { return p.connected; }));
    for (auto& p : wave) {
      p->Send(net::Hello{net::kProtocolVersion, "quickfive-tests", "1", "bot"});
      p->Send(net::CreateRoom{.maxPlayers = 2});
    }
    ASSERT_TRUE(all([](RawPeer& p) { return p.Last<net::Joined>() != nullptr; }));
    for (auto& p : wave) p->Leave();
    made += wave.size();
  }
  redis_.Start();
  const long before = CommandsRun(redis_);
  // The duel goes on while the server finds Redis again.
  const double slowest = SlowestCall(*ann, *bob, 60, 0.03);
  ASSERT_TRUE(Contains(server_->Log(), "Redis is back"));
  const long written = CommandsRun(redis_) - before;
  std::printf("rooms made and left while Redis was away: %zu; commands once it was back: %ld; slowest call %.3f s\n",
              made, written, slowest);
  EXPECT_GT(made, 500u) << "too few rooms to show anything";
  // The heartbeat and the two rooms still there, not one command per room gone.
  EXPECT_LT(written, 200);
  EXPECT_LT(slowest, 0.15) << "a call waited for Redis";
}

TEST_F(RedisOutage, EveryKeyHasATimeToLiveAndADeadProcessLeavesNoneForEver) {
  StartServer({"--directory", redis_.Url()});
  ServerProcess other({"--directory", redis_.Url()});
  RawPeer& ann = Greeted("ann");
  ann.Send(net::CreateRoom{.maxPlayers = 2});
  RawPeer& cid = Greeted("cid");
  cid.Send(net::CreateRoom{.maxPlayers = 2, .friendCode = true});
  RawPeer& dan = Greeted("dan");
  ASSERT_TRUE(Pump([&] { return ann.Last<net::Joined>() && cid.Last<net::Joined>(); }));
  dan.Send(net::CreateRoom{.maxPlayers = 2});  // still listed once ann's room is claimed
  ASSERT_TRUE(Pump([&] { return dan.Last<net::Joined>() != nullptr; }));
  // Frozen, it keeps its heartbeat a few seconds: a game on the other server is sent to its room,
  // with a seat kept there that it will never see.
  server_->Pause();
  RawPeer& bob = GreetedOn(other.port(), "bob");
  bob.Send(net::JoinRandom{{}, 2});
  ASSERT_TRUE(Pump([&] { return bob.Last<net::Move>() != nullptr; }));
  server_->Kill();

  const std::vector<std::string> keys = redis_.Keys();
  for (const char* kind : {"qf:alive:", "qf:open:", "qf:pending:", "qf:held:", "qf:name:"})
    EXPECT_TRUE(std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return k.starts_with(kind); }))
        << "no " << kind << " key to look at";
  for (const std::string& key : keys) {
    const long ttl = std::stol(redis_.Command({"PTTL", key}));
    EXPECT_GT(ttl, 0) << key << " lives for ever";
    EXPECT_LE(ttl, 70000) << key;
  }
}

TEST_F(RedisOutage, WrongFriendsCodesSpreadOverTheServersOfOneDirectoryShareOneLimit) {
  StartServer({"--directory", redis_.Url()});
  ServerProcess other({"--directory", redis_.Url()});
  RawPeer& here = Greeted("guesser");
  RawPeer& there = GreetedOn(other.port(), "guesser");
  const int limit = server::ServerLimits{}.wrongNamesPerMinute;
  std::vector<int16_t> codes;
  for (int guess = 0; guess <= limit; ++guess) {
    RawPeer& raw = guess % 2 ? there : here;  // the same machine on both servers
    const std::size_t before = Count<net::JoinFailed>(raw);
    raw.Send(net::JoinNamed{"ZZZZZ"});
    ASSERT_TRUE(Pump([&] { return Count<net::JoinFailed>(raw) > before; })) << "guess " << guess;
    codes.push_back(raw.Last<net::JoinFailed>()->code);
  }
  const std::vector<int16_t> expected(limit, room_error::kNoSuchRoom);
  EXPECT_EQ(std::vector<int16_t>(codes.begin(), codes.end() - 1), expected);
  EXPECT_EQ(codes.back(), room_error::kTooManyGuesses);
}

// Each game finds no one while Redis is away, on its own server, and makes a room; once Redis is
// back one of them is sent to the other's room.
TEST_F(RedisOutage, GamesAloneInRoomsMadeOnTwoServersWhileRedisWasAwayMeetOnceItIsBack) {
  StartServer({"--directory", redis_.Url()});
  ServerProcess other({"--directory", redis_.Url()});
  redis_.Stop();
  Client& ann = Connected(NewClient("ann"), Settings());
  Client& bob = Connected(NewClient("bob"), {other.Address(), "quickfive-tests", "1"});
  for (Client* c : {&ann, &bob}) {
    ASSERT_TRUE((*c)->JoinRandomRoom(2));
    ASSERT_TRUE(Pump([&] { return !c->rec.log.empty() && Contains(c->rec.log.back(), "join failed"); }))
        << (c->rec.log.empty() ? "" : c->rec.log.back());
    ASSERT_TRUE((*c)->CreateRoom({.maxPlayers = 2}));
  }
  ASSERT_TRUE(Pump([&] { return ann->InRoom() && bob->InRoom(); }));
  EXPECT_EQ(ann->PlayerCount() + bob->PlayerCount(), 2);

  redis_.Start();
  ASSERT_TRUE(
      Pump([&] { return ann->InRoom() && bob->InRoom() && ann->PlayerCount() == 2 && bob->PlayerCount() == 2; }, 10))
      << server_->Log() << other.Log();
  EXPECT_EQ(ann->RoomName(), bob->RoomName());
}

}  // namespace
}  // namespace qf::test
