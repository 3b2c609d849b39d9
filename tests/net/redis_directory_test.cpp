// The room listing several server processes share through a real Redis.
#include "server/redis_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "redis_process.h"
#include "server/room_server.h"

namespace qf::test {
namespace {

using server::Carrier;
using server::Claim;
using server::RedisDirectoryOptions;
using server::RedisRoomDirectory;
using server::RoomId;

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

class RedisDirectoryTest : public ::testing::Test {
 protected:
  std::unique_ptr<RedisRoomDirectory> Directory(const std::string& address, double ticketSeconds = 5,
                                                double ttlSeconds = 5, const std::string& wsAddress = {}) {
    RedisDirectoryOptions o;
    o.publicWsAddress = wsAddress;
    std::string error;
    o.address = *server::ParseRedisUrl(redis_.Url(), error);
    o.publicAddress = address;
    o.ticketSeconds = ticketSeconds;
    o.heartbeatTtlSeconds = ttlSeconds;
    o.reapSeconds = 0;
    o.retrySeconds = 0;
    return std::make_unique<RedisRoomDirectory>(
        o, [this](server::LogLevel, const std::string& line) { log_.push_back(line); });
  }
  // One command straight to Redis, for what the directory keeps there.
  long long Integer(const std::vector<std::string>& args) const {
    const std::string value = redis_.Command(args);
    return value.empty() ? -1000 : std::stoll(value);
  }
  bool Logged(const std::string& part) const {
    for (const std::string& line : log_)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

  RedisProcess redis_;
  std::vector<std::string> log_;
};

TEST(RedisUrl, HostPortAndDatabaseAreRead) {
  struct Case {
    const char* url;
    bool ok;
    const char* host;
    int port, db;
  } cases[] = {
      {"redis://127.0.0.1:6379", true, "127.0.0.1", 6379, 0},
      {"redis://rooms.internal:7000/3", true, "rooms.internal", 7000, 3},
      {"redis://h:1/15", true, "h", 1, 15},
      {"redis://h:1/16", false},
      {"redis://h:1/", false},
      {"redis://h", false},
      {"redis://:6379", false},
      {"redis://h:0", false},
      {"redis://h:65536", false},
      {"redis://user:secret@h:6379", false},  // a password goes in its own file, not in the URL
      {"http://h:6379", false},
      {"h:6379", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::string error;
    const auto a = server::ParseRedisUrl(c.url, error);
    ASSERT_EQ(a.has_value(), c.ok) << error;
    if (!c.ok) {
      EXPECT_NE(error.find(c.url), std::string::npos);
      continue;
    }
    EXPECT_EQ(a->host, c.host);
    EXPECT_EQ(a->port, c.port);
    EXPECT_EQ(a->db, c.db);
  }
}

TEST_F(RedisDirectoryTest, TheOldestRoomAnywhereIsClaimedOnceAndARoomElsewhereComesWithATicket) {
  auto a = Directory("10.0.0.1:7777");
  auto b = Directory("10.0.0.2:7777");
  ASSERT_TRUE(a->Connected() && b->Connected());
  a->List(1, "duel");
  b->List(1, "duel");  // the same id on another process is another room
  a->List(2, "duel");
  b->List(9, "other app");

  const Claim first = b->ClaimOldest("duel");
  EXPECT_TRUE(first.shared);
  EXPECT_FALSE(first.here);
  EXPECT_EQ(first.address, "10.0.0.1:7777");
  ASSERT_FALSE(first.ticket.empty());
  const Claim second = b->ClaimOldest("duel");
  EXPECT_EQ(second.here, RoomId{1});  // its own room: no ticket
  EXPECT_TRUE(second.ticket.empty());
  const Claim third = b->ClaimOldest("duel");
  EXPECT_EQ(third.address, "10.0.0.1:7777");
  const Claim none = a->ClaimOldest("duel");
  EXPECT_TRUE(none.shared);
  EXPECT_FALSE(none.here);
  EXPECT_TRUE(none.ticket.empty());

  // A ticket is good once, on the process that holds the room.
  EXPECT_FALSE(b->Redeem(first.ticket));
  EXPECT_EQ(a->Redeem(first.ticket), RoomId{1});
  EXPECT_FALSE(a->Redeem(first.ticket));
  EXPECT_EQ(a->Redeem(third.ticket), RoomId{2});
  for (const char* forged : {"", "1", "1.", "x.0123456789abcdef0123456789abcdef", "1.0123456789abcdef0123456789abcdef"})
    EXPECT_FALSE(a->Redeem(forged)) << forged;
}

TEST_F(RedisDirectoryTest, AKeptSeatHoldsTheRoomOffTheListingUntilItLapses) {
  auto a = Directory("10.0.0.1:7777");
  auto b = Directory("10.0.0.2:7777", /*ticketSeconds=*/0.3);  // the claim sets how long the seat is kept
  a->List(5, "duel");
  const Claim claim = b->ClaimOldest("duel");
  ASSERT_FALSE(claim.ticket.empty());
  a->List(5, "duel");  // the room says it has space: the kept seat says otherwise
  EXPECT_FALSE(b->ClaimOldest("duel").ticket.size());
  EXPECT_TRUE(a->Tick(Now()).empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(a->Tick(Now()), std::vector<RoomId>{5});
  EXPECT_FALSE(a->Redeem(claim.ticket));  // too late: the seat is free again
  EXPECT_EQ(a->counts().seatsLapsed, 1u);
  a->List(5, "duel");
  EXPECT_EQ(b->ClaimOldest("duel").address, "10.0.0.1:7777");
}

TEST_F(RedisDirectoryTest, TheRoomsOfAProcessWhoseHeartbeatStoppedAreNoLongerHandedOut) {
  auto silent = Directory("10.0.0.9:7777", 5, /*ttlSeconds=*/0.3);
  auto live = Directory("10.0.0.2:7777");
  silent->List(1, "duel");
  live->List(1, "duel");
  std::this_thread::sleep_for(std::chrono::milliseconds(400));  // no Tick: no heartbeat
  const Claim claim = live->ClaimOldest("duel");
  EXPECT_EQ(claim.here, RoomId{1});  // the live process's own, though the other is older
  EXPECT_EQ(live->counts().deadRoomsDropped, 1u);
  EXPECT_FALSE(live->ClaimOldest("duel").here);
  EXPECT_EQ(live->counts().deadRoomsDropped, 1u);  // dropped once, not at every claim
}

TEST_F(RedisDirectoryTest, AProcessThatCannotTakeAnotherConnectionIsSentNoGameButFillsItsOwnRooms) {
  auto full = Directory("10.0.0.1:7777");
  auto other = Directory("10.0.0.2:7777");
  full->List(1, "duel");
  full->List(2, "duel");
  other->List(1, "duel");  // younger than both
  full->SetFreeSlots(1);
  full->Tick(Now());
  // One free slot takes one game; the seat kept for it uses that slot up.
  EXPECT_EQ(other->ClaimOldest("duel").address, "10.0.0.1:7777");
  EXPECT_EQ(other->ClaimOldest("duel").here, RoomId{1});
  // A game already there needs no new connection.
  EXPECT_EQ(full->ClaimOldest("duel").here, RoomId{2});

  full->List(3, "duel");
  full->SetFreeSlots(0);
  full->Tick(Now());
  const Claim passedOver = other->ClaimOldest("duel", 8);
  EXPECT_TRUE(passedOver.listedFuture);  // the game makes a room where it is
  EXPECT_TRUE(passedOver.ticket.empty());
  full->SetFreeSlots(3);
  full->Tick(Now());
  EXPECT_EQ(other->ClaimOldest("duel").address, "10.0.0.1:7777");  // room 3, older than room 8
}

TEST_F(RedisDirectoryTest, ClaimsAtTheSameInstantNeverShareARoom) {
  auto owner = Directory("10.0.0.1:7777");
  for (RoomId id = 1; id <= 4; ++id) owner->List(id, "duel");
  std::vector<std::unique_ptr<RedisRoomDirectory>> claimers;
  for (int i = 0; i < 8; ++i) claimers.push_back(Directory("10.0.1." + std::to_string(i) + ":7777"));
  std::vector<Claim> claims(claimers.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < claimers.size(); ++i)
    threads.emplace_back([&, i] { claims[i] = claimers[i]->ClaimOldest("duel"); });
  for (std::thread& t : threads) t.join();
  std::set<RoomId> rooms;
  for (const Claim& c : claims)
    if (!c.ticket.empty()) rooms.insert(*owner->Redeem(c.ticket));
  EXPECT_EQ(rooms, (std::set<RoomId>{1, 2, 3, 4}));
}

TEST_F(RedisDirectoryTest, AClaimThatFindsNoRoomListsTheRoomAboutToBeMadeInTheSameStep) {
  auto a = Directory("10.0.0.1:7777");
  auto b = Directory("10.0.0.2:7777");
  // Neither lists anything of its own between the claims: the second still finds the first's room.
  const Claim first = a->ClaimOldest("duel", 7);
  EXPECT_TRUE(first.shared && first.listedFuture);
  EXPECT_FALSE(first.here);
  const Claim second = b->ClaimOldest("duel", 3);
  EXPECT_FALSE(second.listedFuture);
  EXPECT_EQ(second.address, "10.0.0.1:7777");
  EXPECT_EQ(a->Redeem(second.ticket), RoomId{7});
  EXPECT_EQ(a->OldestListed("duel"), RoomId{7});  // kept as a room listed here, to list again after Redis is back

  // Many at once, each with a room of its own to make: every room listed is handed to exactly one other.
  std::vector<std::unique_ptr<RedisRoomDirectory>> claimers;
  for (int i = 0; i < 8; ++i) claimers.push_back(Directory("10.0.2." + std::to_string(i) + ":7777"));
  std::vector<Claim> claims(claimers.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < claimers.size(); ++i)
    threads.emplace_back([&, i] { claims[i] = claimers[i]->ClaimOldest("race", 100 + i); });
  for (std::thread& t : threads) t.join();
  std::multiset<std::string> listedAt, sentTo;
  for (std::size_t i = 0; i < claims.size(); ++i) {
    EXPECT_NE(claims[i].listedFuture, !claims[i].ticket.empty());
    if (claims[i].listedFuture) listedAt.insert("10.0.2." + std::to_string(i) + ":7777");
    if (!claims[i].ticket.empty()) sentTo.insert(claims[i].address);
  }
  EXPECT_EQ(listedAt, sentTo);
}

TEST_F(RedisDirectoryTest, WithRedisGoneAProcessMatchesLocallyAndListsItsRoomsAgainWhenItIsBack) {
  auto a = Directory("10.0.0.1:7777");
  auto b = Directory("10.0.0.2:7777");
  a->List(1, "duel");
  redis_.Stop();  // a restart loses everything Redis held
  a->List(2, "duel");
  a->Unlist(1);
  const Claim local = a->ClaimOldest("duel");
  EXPECT_FALSE(local.shared);
  EXPECT_EQ(local.here, RoomId{2});
  EXPECT_FALSE(a->Connected());
  EXPECT_TRUE(Logged("lost Redis"));
  EXPECT_FALSE(b->ClaimOldest("duel").shared);

  redis_.Start();
  a->Tick(Now());
  b->Tick(Now());
  ASSERT_TRUE(a->Connected() && b->Connected());
  EXPECT_EQ(a->counts().redisBack, 1u);
  EXPECT_TRUE(Logged("Redis is back"));
  const Claim relisted = b->ClaimOldest("duel");
  EXPECT_EQ(relisted.address, "10.0.0.1:7777");
  EXPECT_EQ(a->Redeem(relisted.ticket), RoomId{2});
  EXPECT_FALSE(b->ClaimOldest("duel").ticket.size());  // room 1 was unlisted meanwhile
}

TEST_F(RedisDirectoryTest, ARoomListedWhileRedisWasAwaySendsItsGameOnlyToAnOlderRoomOfAnotherProcess) {
  auto a = Directory("10.0.0.1:7777");
  auto b = Directory("10.0.0.2:7777");
  a->List(1, "duel");  // listed in Redis: not handed out
  redis_.Stop();
  a->List(2, "duel");
  b->List(5, "duel");
  redis_.Start();
  a->Tick(Now());
  std::this_thread::sleep_for(std::chrono::milliseconds(5));  // b's rooms list later: they are younger
  b->Tick(Now());
  EXPECT_EQ(a->ListedWhileAway(), std::vector<RoomId>{2});
  EXPECT_EQ(b->ListedWhileAway(), std::vector<RoomId>{5});
  EXPECT_TRUE(a->ListedWhileAway().empty());  // each once

  // The older room stays where it is; its own older room is no place for a's game either.
  EXPECT_TRUE(a->ClaimOlder("duel", 2).ticket.empty());
  const Claim moved = b->ClaimOlder("duel", 5);
  EXPECT_EQ(moved.address, "10.0.0.1:7777");
  EXPECT_EQ(a->Redeem(moved.ticket), RoomId{1});
  // Both rooms are off the listing: b's game is on its way, and room 1's seat is taken.
  EXPECT_EQ(b->ClaimOldest("duel").address, "10.0.0.1:7777");  // room 2, the one left
  EXPECT_TRUE(b->ClaimOldest("duel").ticket.empty());
}

TEST_F(RedisDirectoryTest, AFriendsCodeIsHeldByOneProcessAndLeadsTheOthersToIt) {
  auto a = Directory("10.0.0.1:7777");
  auto b = Directory("10.0.0.2:7777");
  ASSERT_TRUE(a->ReserveName("KQ7PX", 4));
  EXPECT_FALSE(b->ReserveName("KQ7PX", 9));
  EXPECT_FALSE(a->FindName("KQ7PX").ticket.size());  // its own: found without Redis
  const Claim found = b->FindName("KQ7PX");
  EXPECT_EQ(found.address, "10.0.0.1:7777");
  EXPECT_EQ(a->Redeem(found.ticket), RoomId{4});
  EXPECT_FALSE(b->FindName("AAAAA").ticket.size());
  b->ReleaseName("KQ7PX");  // not b's to let go
  EXPECT_FALSE(b->ReserveName("KQ7PX", 9));
  a->ReleaseName("KQ7PX");
  EXPECT_FALSE(b->FindName("KQ7PX").ticket.size());
  EXPECT_TRUE(b->ReserveName("KQ7PX", 9));
}

TEST_F(RedisDirectoryTest, TheCodeOfAProcessWhoseHeartbeatStoppedIsFreeAgain) {
  auto silent = Directory("10.0.0.9:7777", 5, /*ttlSeconds=*/0.3);
  auto live = Directory("10.0.0.2:7777");
  ASSERT_TRUE(silent->ReserveName("KQ7PX", 4));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  silent->Tick(Now());  // a heartbeat keeps the code past its first time to live
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(live->FindName("KQ7PX").address, "10.0.0.9:7777");
  std::this_thread::sleep_for(std::chrono::milliseconds(400));  // then no more heartbeats
  EXPECT_FALSE(live->FindName("KQ7PX").ticket.size());
  EXPECT_TRUE(live->ReserveName("KQ7PX", 1));
}

TEST_F(RedisDirectoryTest, AGameInABrowserIsSentOnlyToProcessesWithAWebSocketListenerAndToldTheirAddress) {
  auto udpOnly = Directory("10.0.0.1:7777");
  auto proxied = Directory("10.0.0.2:7777", 5, 5, "wss://rooms.example/7778");
  auto claimer = Directory("10.0.0.3:7777", 5, 5, "10.0.0.3:7778");
  udpOnly->List(1, "duel");  // the oldest
  proxied->List(1, "duel");
  udpOnly->List(2, "duel");

  const Claim web = claimer->ClaimOldest("duel", 0, Carrier::WebSocket);
  EXPECT_EQ(web.address, "wss://rooms.example/7778");
  EXPECT_EQ(proxied->Redeem(web.ticket), RoomId{1});
  // Passed over, not dropped: a game over ENet still gets both rooms, oldest first.
  const Claim udp = claimer->ClaimOldest("duel");
  EXPECT_EQ(udp.address, "10.0.0.1:7777");
  EXPECT_EQ(udpOnly->Redeem(udp.ticket), RoomId{1});

  // Only rooms it cannot reach are open: the game in a browser makes its own, listed in the same step.
  const Claim none = claimer->ClaimOldest("duel", 9, Carrier::WebSocket);
  EXPECT_TRUE(none.listedFuture);
  EXPECT_TRUE(none.ticket.empty());
  EXPECT_EQ(proxied->ClaimOldest("duel").address, "10.0.0.1:7777");  // room 2, older than room 9
  EXPECT_EQ(proxied->ClaimOldest("duel", 0, Carrier::WebSocket).address, "10.0.0.3:7778");

  // The address lives as long as the heartbeat, and goes at once with a clean stop.
  const std::string key = "qf:ws:" + proxied->instance();
  EXPECT_GT(Integer({"PTTL", key}), 0);
  EXPECT_LE(Integer({"PTTL", key}), 5000);
  proxied.reset();
  EXPECT_EQ(Integer({"EXISTS", key}), 0);
  EXPECT_EQ(Integer({"EXISTS", "qf:ws:" + udpOnly->instance()}), 0);
}

TEST_F(RedisDirectoryTest, TheRoomsOfProcessesWithoutAWebSocketListenerArePassedOverWithinTheBound) {
  auto udpOnly = Directory("10.0.0.1:7777");
  auto web = Directory("10.0.0.2:7777", 5, 5, "10.0.0.2:7778");
  auto claimer = Directory("10.0.0.3:7777", 5, 5, "10.0.0.3:7778");
  for (RoomId id = 1; id <= 70; ++id) udpOnly->List(id, "duel");
  web->List(1, "duel");
  // 70 older rooms it cannot reach: past the bound, the claim gives up rather than walk the whole listing.
  EXPECT_TRUE(claimer->ClaimOldest("duel", 0, Carrier::WebSocket).ticket.empty());
  for (RoomId id = 1; id <= 10; ++id) udpOnly->Unlist(id);
  EXPECT_EQ(claimer->ClaimOldest("duel", 0, Carrier::WebSocket).address, "10.0.0.2:7778");
}

TEST_F(RedisDirectoryTest, AFriendsCodeLeadsAGameInABrowserOnlyToAProcessItCanReach) {
  auto udpOnly = Directory("10.0.0.1:7777");
  auto web = Directory("10.0.0.2:7777", 5, 5, "ws://10.0.0.2:7778");
  auto finder = Directory("10.0.0.3:7777", 5, 5, "10.0.0.3:7778");
  ASSERT_TRUE(udpOnly->ReserveName("KQ7PX", 4));
  ASSERT_TRUE(web->ReserveName("MM3RT", 5));

  const Claim unreachable = finder->FindName("KQ7PX", Carrier::WebSocket);
  EXPECT_TRUE(unreachable.ticket.empty());
  EXPECT_NE(unreachable.unreachable.find("WebSocket"), std::string::npos);
  const Claim overEnet = finder->FindName("KQ7PX");
  EXPECT_EQ(overEnet.address, "10.0.0.1:7777");
  EXPECT_TRUE(overEnet.unreachable.empty());
  EXPECT_EQ(udpOnly->Redeem(overEnet.ticket), RoomId{4});

  const Claim found = finder->FindName("MM3RT", Carrier::WebSocket);
  EXPECT_EQ(found.address, "ws://10.0.0.2:7778");
  EXPECT_EQ(web->Redeem(found.ticket), RoomId{5});
  EXPECT_EQ(finder->FindName("MM3RT").address, "10.0.0.2:7777");
  // A code nobody holds is just unknown.
  EXPECT_TRUE(finder->FindName("AAAAA", Carrier::WebSocket).unreachable.empty());
}

// Two room servers on one Redis, with the network left out.
class TwoServers : public RedisDirectoryTest {
 protected:
  struct Wire final : server::Transport {
    std::map<server::SessionId, std::vector<net::Message>> got;
    void Send(server::SessionId to, uint8_t, const net::Bytes& bytes) override {
      got[to].push_back(*net::Decode(bytes).message);
    }
    void Drop(server::SessionId who, const std::string& reason) override { got[who].push_back(net::Refused{reason}); }
    std::vector<std::string> log;
    void Log(server::LogLevel, const server::LogLine& line) override { log.push_back(line.str()); }
    template <class T>
    const T* Last(server::SessionId id) {
      for (auto it = got[id].rbegin(); it != got[id].rend(); ++it)
        if (const T* m = std::get_if<T>(&*it)) return m;
      return nullptr;
    }
  };
  struct Process {
    Process(TwoServers& t, const std::string& address, double ticketSeconds, const std::string& wsAddress = {})
        : directory(t.Directory(address, ticketSeconds, 5, wsAddress)),
          rooms({.apps = {{"duel", {2}}}}, wire, *directory) {}
    void Say(server::SessionId id, const net::Message& m) {
      const net::Bytes b = net::Encode(m);
      rooms.OnReceive(id, b.data(), b.size(), Now() + later);
    }
    void Greet(server::SessionId id, Carrier carrier = Carrier::Enet) {
      rooms.OnConnect(id, "test", "test", Now() + later, carrier);
      Say(id, net::Hello{net::kProtocolVersion, "duel", "1", "p" + std::to_string(id)});
    }
    double later = 0;  // seconds the rules' clock is ahead
    Wire wire;
    std::unique_ptr<RedisRoomDirectory> directory;
    server::RoomServer rooms;
  };
};

TEST_F(TwoServers, GamesJoiningAtOnceOnTwoProcessesMeetInOneRoomOfTwo) {
  Process a(*this, "10.0.0.1:7777", 5), b(*this, "10.0.0.2:7777", 5);
  a.Greet(1);
  b.Greet(1);
  a.Say(1, net::JoinRandom{{}, 2});
  b.Say(1, net::JoinRandom{{}, 2});  // before the first has made its room
  ASSERT_TRUE(a.wire.Last<net::JoinFailed>(1));
  const net::Move* move = b.wire.Last<net::Move>(1);
  ASSERT_TRUE(move);
  EXPECT_EQ(move->address, "10.0.0.1:7777");
  a.Say(1, net::CreateRoom{2});
  // It leaves b and comes to a with its ticket; a third game finds no seat there.
  b.rooms.OnDisconnect(1);
  a.Greet(3);
  a.Say(3, net::JoinRandom{{}, 2});
  EXPECT_TRUE(a.wire.Last<net::JoinFailed>(3));
  a.Greet(2);
  a.Say(2, net::JoinRandom{move->ticket, 2});
  const net::Joined* joined = a.wire.Last<net::Joined>(2);
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->peers.size(), 2u);
  EXPECT_EQ(a.rooms.RoomCount(), 1u);
}

TEST_F(TwoServers, AMakerSlowToMakeItsRoomKeepsItForTheGameSentToIt) {
  Process a(*this, "10.0.0.1:7777", 5), b(*this, "10.0.0.2:7777", 5);
  a.Greet(1);
  a.Say(1, net::JoinRandom{{}, 2});
  ASSERT_TRUE(a.wire.Last<net::JoinFailed>(1));
  b.Greet(1);
  b.Say(1, net::JoinRandom{{}, 2});
  const net::Move* move = b.wire.Last<net::Move>(1);
  ASSERT_TRUE(move);
  // A loaded machine: the maker asks for its room after the short wait a single
  // server gives (but within what asking for it takes), and the moved game
  // arrives before it does.
  const server::ServerLimits limits;
  ASSERT_LT(limits.createGraceSeconds, limits.futureRoomSeconds);
  a.later = (limits.createGraceSeconds + limits.futureRoomSeconds) / 2;
  a.rooms.Tick(Now() + a.later);
  a.Greet(2);
  a.Say(2, net::JoinRandom{move->ticket, 2});
  EXPECT_FALSE(a.wire.Last<net::JoinFailed>(2)) << "it would make a second half-empty room";
  a.Say(1, net::CreateRoom{2});
  const net::Joined* joined = a.wire.Last<net::Joined>(2);
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->peers.size(), 2u);
  EXPECT_EQ(a.rooms.RoomCount(), 1u);
}

TEST_F(TwoServers, ARoomListedButNeverMadeHoldsTheGamesSentToItOnlyAsLongAsMakingOneTakes) {
  Process a(*this, "10.0.0.1:7777", 5), b(*this, "10.0.0.2:7777", 5);
  a.Greet(1);
  a.Say(1, net::JoinRandom{{}, 2});  // finds none, so its room is listed; it never asks for it
  ASSERT_TRUE(a.wire.Last<net::JoinFailed>(1));
  b.Greet(1);
  b.Say(1, net::JoinRandom{{}, 2});
  ASSERT_TRUE(b.wire.Last<net::Move>(1));
  const std::string ticket = b.wire.Last<net::Move>(1)->ticket;
  b.rooms.OnDisconnect(1);
  a.Greet(2);
  a.Say(2, net::JoinRandom{ticket, 2});
  EXPECT_FALSE(a.wire.Last<net::JoinFailed>(2)) << "it waits for the room listed";

  a.later = server::ServerLimits{}.futureRoomSeconds + 0.1;
  a.rooms.Tick(Now() + a.later);
  ASSERT_TRUE(a.wire.Last<net::JoinFailed>(2)) << "let go: it makes a room of its own";
  // The next game is sent to that room, not to the one never made.
  b.Greet(3);
  b.Say(3, net::JoinRandom{{}, 2});
  ASSERT_TRUE(b.wire.Last<net::Move>(3));
  a.Say(2, net::CreateRoom{2});
  a.Greet(3);
  a.Say(3, net::JoinRandom{b.wire.Last<net::Move>(3)->ticket, 2});
  ASSERT_TRUE(a.wire.Last<net::Joined>(3));
  EXPECT_EQ(a.wire.Last<net::Joined>(3)->peers, (std::vector<PeerInfo>{{1, "p2"}, {2, "p3"}}));
}

TEST_F(TwoServers, ASeatWhoseGameNeverCameIsOfferedAgain) {
  Process a(*this, "10.0.0.1:7777", 5), b(*this, "10.0.0.2:7777", /*ticketSeconds=*/0.2);
  a.Greet(1);
  a.Say(1, net::JoinRandom{{}, 2});
  a.Say(1, net::CreateRoom{2});
  b.Greet(1);
  b.Say(1, net::JoinRandom{{}, 2});
  const net::Move* lost = b.wire.Last<net::Move>(1);
  ASSERT_TRUE(lost);
  b.Greet(2);
  b.Say(2, net::JoinRandom{{}, 2});
  EXPECT_TRUE(b.wire.Last<net::JoinFailed>(2));  // the only seat is kept
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  a.rooms.Tick(Now());
  b.Greet(3);
  b.Say(3, net::JoinRandom{{}, 2});
  const net::Move* again = b.wire.Last<net::Move>(3);
  ASSERT_TRUE(again);
  // The late one is matched anew; the one the seat went to gets it.
  a.Greet(4);
  a.Say(4, net::JoinRandom{lost->ticket, 2});
  EXPECT_FALSE(a.wire.Last<net::Joined>(4));
  a.Greet(5);
  a.Say(5, net::JoinRandom{again->ticket, 2});
  ASSERT_TRUE(a.wire.Last<net::Joined>(5));
  EXPECT_EQ(a.wire.Last<net::Joined>(5)->peers.size(), 2u);
}

TEST_F(TwoServers, AFriendWhoReachesTheOtherProcessIsSentToTheRoomItsCodeNames) {
  Process a(*this, "10.0.0.1:7777", 5), b(*this, "10.0.0.2:7777", 5);
  a.Greet(1);
  a.Say(1, net::CreateRoom{.maxPlayers = 2, .friendCode = true});
  // Copied: what a wire holds moves as more comes in.
  ASSERT_TRUE(a.wire.Last<net::Joined>(1));
  const std::string code = a.wire.Last<net::Joined>(1)->name;
  ASSERT_EQ(code.size(), kFriendCodeLength);
  b.Greet(2);
  b.Say(2, net::JoinNamed{code});
  ASSERT_TRUE(b.wire.Last<net::Move>(2));
  const net::Move move = *b.wire.Last<net::Move>(2);
  EXPECT_EQ(move.address, "10.0.0.1:7777");
  b.rooms.OnDisconnect(2);
  a.Greet(2);
  a.Say(2, net::JoinRandom{move.ticket, 2});
  const net::Joined* joined = a.wire.Last<net::Joined>(2);
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->name, code);
  EXPECT_EQ(joined->peers.size(), 2u);
  EXPECT_EQ(a.rooms.RoomCount(), 1u);
  EXPECT_EQ(b.rooms.RoomCount(), 0u);

  // The room is full: a third friend sent there is told so, and not put in a random room.
  b.Greet(3);
  b.Say(3, net::JoinNamed{code});
  ASSERT_TRUE(b.wire.Last<net::Move>(3));
  const std::string ticket = b.wire.Last<net::Move>(3)->ticket;
  a.Greet(3);
  a.Say(3, net::JoinRandom{ticket});
  const net::JoinFailed* refused = a.wire.Last<net::JoinFailed>(3);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code, room_error::kNoSuchRoom);
  EXPECT_EQ(a.rooms.RoomCount(), 1u);
}

TEST_F(TwoServers, WrongCodesAreStillCountedWhereNoProcessHoldsThem) {
  Process b(*this, "10.0.0.2:7777", 5);
  b.Greet(1);
  const int limit = server::ServerLimits{}.wrongNamesPerMinute;
  for (int i = 0; i <= limit; ++i) b.Say(1, net::JoinNamed{"ZZZZZ"});
  const net::JoinFailed* last = b.wire.Last<net::JoinFailed>(1);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->code, room_error::kTooManyGuesses);
}

TEST_F(TwoServers, AFriendInABrowserIsToldNoRoomHasTheCodeWhenItsRoomIsWhereABrowserCannotGo) {
  Process udpOnly(*this, "10.0.0.1:7777", 5), web(*this, "10.0.0.2:7777", 5, "10.0.0.2:7778");
  udpOnly.Greet(1);
  udpOnly.Say(1, net::CreateRoom{.maxPlayers = 2, .friendCode = true});
  ASSERT_TRUE(udpOnly.wire.Last<net::Joined>(1));
  const std::string code = udpOnly.wire.Last<net::Joined>(1)->name;

  web.Greet(2, Carrier::WebSocket);
  web.Say(2, net::JoinNamed{code});
  EXPECT_FALSE(web.wire.Last<net::Move>(2));
  const net::JoinFailed* refused = web.wire.Last<net::JoinFailed>(2);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code, room_error::kNoSuchRoom);
  EXPECT_EQ(refused->message, "no open room has that code");
  const bool explained = std::any_of(web.wire.log.begin(), web.wire.log.end(), [](const std::string& line) {
    return line.find("event=\"wrong room name\"") != std::string::npos && line.find("WebSocket") != std::string::npos;
  });
  EXPECT_TRUE(explained) << "the log says why";

  // A game over ENet on the same process is sent there.
  web.Greet(3);
  web.Say(3, net::JoinNamed{code});
  ASSERT_TRUE(web.wire.Last<net::Move>(3));
  EXPECT_EQ(web.wire.Last<net::Move>(3)->address, "10.0.0.1:7777");
}

}  // namespace
}  // namespace qf::test
