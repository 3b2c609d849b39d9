// The room rules' bounds, in process on a clock of the test's own: what one
// peer may hold, how long a peer may stay silent, and what is kept once peers go.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "net/protocol.h"
#include "server/log_line.h"
#include "server/room_server.h"

namespace qf::server {
namespace {

class FakeNet final : public Transport {
 public:
  void Send(SessionId to, uint8_t, const net::Bytes& message) override {
    net::Decoded d = net::Decode(message);
    ASSERT_TRUE(d.message) << d.error;
    received[to].push_back(std::move(*d.message));
  }
  void Drop(SessionId who, const std::string& reason) override { drops[who] = reason; }
  void Log(LogLevel, const LogLine& line) override { log.push_back(line.str()); }

  template <class T>
  int Count(SessionId id) const {
    auto it = received.find(id);
    if (it == received.end()) return 0;
    int n = 0;
    for (const net::Message& m : it->second) n += std::holds_alternative<T>(m);
    return n;
  }

  std::map<SessionId, std::vector<net::Message>> received;
  std::map<SessionId, std::string> drops;
  std::vector<std::string> log;
};

// Every room size, for the apps the tests name.
std::set<int> EverySize() {
  std::set<int> sizes;
  for (int n = 2; n <= qf::RoomLimits::kMaxPlayers; ++n) sizes.insert(n);
  return sizes;
}

class RoomLimits : public ::testing::Test {
 protected:
  RoomLimits() { Restart({}); }
  // The limits given, serving the apps `more` and those the tests' peers name.
  void Restart(ServerLimits limits, const std::vector<std::string>& more = {}) {
    for (const std::string& app : more) limits.apps[app] = EverySize();
    limits.apps["quickfive"] = limits.apps["other"] = EverySize();
    net_ = FakeNet{};
    directory_ = MemoryRoomDirectory{};
    rooms_ = std::make_unique<RoomServer>(limits, net_, directory_);
  }

  void Deliver(SessionId id, const net::Message& m) {
    const net::Bytes bytes = net::Encode(m);
    rooms_->OnReceive(id, bytes.data(), bytes.size(), now_);
  }
  void RestartWithIdleLimits(double lobbySeconds, double roomSeconds) {
    ServerLimits limits;
    limits.lobbyIdleSeconds = lobbySeconds;
    limits.roomIdleSeconds = roomSeconds;
    limits.referee.startSeconds = 3600;  // the idle rules alone, not a refereed duel's start
    Restart(limits);
  }
  SessionId Greeted(const std::string& nickname, const std::string& app = "quickfive") {
    const SessionId id = next_++;
    rooms_->OnConnect(id, "127.0.0.1", "127.0.0.1:1", now_);
    Deliver(id, net::Hello{net::kProtocolVersion, app, "1", nickname});
    return id;
  }
  SessionId InRoom(const std::string& nickname, bool create, const std::string& app = "quickfive", int size = 2) {
    const SessionId id = Greeted(nickname, app);
    if (create)
      Deliver(id, net::CreateRoom{size});
    else
      Deliver(id, net::JoinRandom{{}, size});
    return id;
  }
  int Number(SessionId id) const {
    for (const net::Message& m : net_.received.at(id))
      if (const auto* j = std::get_if<net::Joined>(&m)) return j->local;
    return 0;
  }
  void Copy(SessionId id, int index) {
    const int me = Number(id);
    Deliver(id, net::Copy{{me * kNetIdsPerPeer + index, "Player", me, {}, {}}});
  }
  // Time passes with the server ticking, as its loop does.
  void Wait(double seconds) {
    for (double end = now_ + seconds; now_ < end;) {
      now_ += 0.05;
      rooms_->Tick(now_);
    }
  }

  FakeNet net_;
  MemoryRoomDirectory directory_;
  std::unique_ptr<RoomServer> rooms_;
  double now_ = 100;
  SessionId next_ = 1;
};

TEST_F(RoomLimits, CopiesAreCappedPerPeerAndARoomThatCannotTakeANewcomersCopiesIsNotListed) {
  ServerLimits limits;
  limits.maxCopiesPerPeer = 4;
  limits.maxCopiesPerRoom = 10;
  Restart(limits);
  // A room of 16 made by one connection, filled with copies up to what it may make.
  const SessionId mallory = Greeted("Mallory");
  Deliver(mallory, net::CreateRoom{16});
  for (int i = 1; i <= 4; ++i) Copy(mallory, i);
  EXPECT_TRUE(net_.drops.empty());
  Copy(mallory, 5);
  EXPECT_NE(net_.drops[mallory].find("more copies than one peer may (4)"), std::string::npos) << net_.drops[mallory];

  // Two peers that each make their limit leave room for one more peer's copies, not two.
  Restart(limits);
  const SessionId ann = Greeted("Ann");
  Deliver(ann, net::CreateRoom{16});
  const SessionId bob = InRoom("Bob", false, "quickfive", 16);
  ASSERT_EQ(Number(bob), 2) << "Bob joins Ann's room";
  for (int i = 1; i <= 3; ++i) Copy(ann, i);
  for (int i = 1; i <= 3; ++i) Copy(bob, i);
  EXPECT_EQ(rooms_->ListedRoomCount(), 1u) << "6 copies kept, 4 more fit";
  Copy(bob, 4);
  EXPECT_EQ(rooms_->ListedRoomCount(), 0u) << "7 kept: a newcomer's 4 would not fit";
  // An honest newcomer is not sent into that room to be dropped there.
  const SessionId cid = InRoom("Cid", false, "quickfive", 16);
  EXPECT_EQ(net_.Count<net::JoinFailed>(cid), 1);
  EXPECT_TRUE(net_.drops.empty());
  EXPECT_EQ(rooms_->ListedRoomCount(), 0u);
}

TEST_F(RoomLimits, ASilentPeerIsDroppedOnlyWhileOthersWaitOnIt) {
  RestartWithIdleLimits(10, 20);
  // Alone in its room, it holds a room for no match: it has as long as one outside a room, each time it speaks.
  const SessionId lone = InRoom("Lone", true);
  Wait(9.8);
  Deliver(lone, net::Call{7, "Waiting", RpcTarget::All, {}, 1, 1});
  Wait(9.8);
  EXPECT_TRUE(net_.drops.empty());
  Wait(0.5);
  EXPECT_NE(net_.drops[lone].find("sent nothing for 10 s alone in its room"), std::string::npos) << net_.drops[lone];
  EXPECT_EQ(rooms_->RoomCount(), 0u);
  net_.drops.clear();

  const SessionId host = InRoom("Host", true);
  Wait(8);  // alone a while, but not too long
  const SessionId joiner = InRoom("Joiner", false);
  ASSERT_EQ(Number(joiner), 2);
  Wait(10);
  Deliver(joiner, net::Call{7, "Ready", RpcTarget::All, {}, 2, 1});  // the joiner speaks, the host never does
  Wait(9.8);
  EXPECT_TRUE(net_.drops.empty()) << "the host's silence counts from the joiner's arrival";
  Wait(0.5);
  ASSERT_EQ(net_.drops.count(host), 1u);
  EXPECT_NE(net_.drops[host].find("sent nothing for 20 s while others waited"), std::string::npos);
  EXPECT_EQ(net_.Count<net::PeerLeft>(joiner), 1) << "the joiner is told, and can go back";
  EXPECT_EQ(rooms_->Stats().drops[static_cast<std::size_t>(DropKind::RoomIdle)], 1u);

  // Outside a room, with nothing asked for: a shorter bound.
  const SessionId idle = Greeted("Idle");
  Wait(9.8);
  EXPECT_EQ(net_.drops.count(idle), 0u);
  Wait(0.5);
  EXPECT_NE(net_.drops[idle].find("stayed outside a room for 10 s"), std::string::npos) << net_.drops[idle];

  // Two silent room-mates: once the first goes, the other waits on no one and has the lobby's time from then.
  net_.drops.clear();
  const SessionId ann = InRoom("Ann", true, "other");
  const SessionId bob = InRoom("Bob", false, "other");
  Wait(25);
  EXPECT_EQ(net_.drops.size(), 1u);
  EXPECT_EQ(net_.drops.count(ann) + net_.drops.count(bob), 1u);
}

TEST_F(RoomLimits, APeerAloneInItsRoomIsAskedWhetherItStillWaitsAndStaysWhileItAnswers) {
  RestartWithIdleLimits(10, 20);
  const SessionId lone = InRoom("Lone", true);
  // Asked once per silence, at half the limit; each answer buys another limit.
  for (int asked = 1; asked <= 4; ++asked) {
    Wait(5.2);
    EXPECT_EQ(net_.Count<net::StillWaiting>(lone), asked);
    Wait(4);
    EXPECT_EQ(net_.Count<net::StillWaiting>(lone), asked) << "not asked again before it answers";
    Deliver(lone, net::StillWaiting{});
  }
  EXPECT_TRUE(net_.drops.empty()) << "37 s alone, answering";
  Wait(10.5);
  EXPECT_NE(net_.drops[lone].find("sent nothing for 10 s alone in its room"), std::string::npos) << net_.drops[lone];
  EXPECT_EQ(net_.Count<net::StillWaiting>(lone), 5);

  // Two in a room are never asked; outside a room the answer is out of place.
  const SessionId host = InRoom("Host", true, "other");
  InRoom("Joiner", false, "other");
  Wait(15);
  EXPECT_EQ(net_.Count<net::StillWaiting>(host), 0);
  const SessionId out = Greeted("Out");
  Deliver(out, net::StillWaiting{});
  EXPECT_NE(net_.drops[out].find("sent a still waiting outside a room"), std::string::npos) << net_.drops[out];
}

TEST_F(RoomLimits, NothingIsKeptForAnAppOnceItsLastPeerIsGone) {
  // Each connection with an app of its own: a random join that finds nothing, a room, gone.
  std::vector<std::string> apps;
  for (int i = 0; i < 500; ++i) apps.push_back("app-" + std::to_string(i));
  Restart({}, apps);
  for (int i = 0; i < 500; ++i) {
    const SessionId id = Greeted("P", "app-" + std::to_string(i));
    Deliver(id, net::JoinRandom{{}, 2});
    Deliver(id, net::CreateRoom{2});
    if (i % 2)
      rooms_->OnDisconnect(id);
    else
      Deliver(id, net::Welcome{});  // broken: dropped
  }
  EXPECT_EQ(rooms_->AppCount(), 0u);
  EXPECT_EQ(rooms_->RoomCount(), 0u);
  EXPECT_EQ(rooms_->SessionCount(), 0u);
  // An app still in use keeps its state.
  InRoom("Ann", true);
  InRoom("Bob", true);
  rooms_->OnDisconnect(next_ - 1);
  EXPECT_EQ(rooms_->AppCount(), 1u);
}

TEST_F(RoomLimits, WhatAPeerSaysCannotForgeALogLine) {
  Restart({}, {"app\x1b[2Jx"});
  const SessionId id = Greeted("Eve\nlevel=error event=x", "app\x1b[2Jx");
  Deliver(id, net::CreateRoom{2});
  ASSERT_GE(net_.log.size(), 2u);
  const std::string& hello = net_.log[1];
  EXPECT_EQ(hello.find('\n'), std::string::npos) << hello;
  EXPECT_EQ(hello.find('\x1b'), std::string::npos) << hello;
  EXPECT_NE(hello.find(R"(nickname="Eve\nlevel=error event=x")"), std::string::npos) << hello;
  EXPECT_NE(hello.find(R"(app="app\x1b[2Jx")"), std::string::npos) << hello;
}

TEST(LogLine, ValuesAreBareOnlyWhenSafe) {
  struct Case {
    std::string value, logged;
  } cases[] = {
      {"Ann", "Ann"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"a=b", "\"a=b\""},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"line\nbreak\r", R"("line\nbreak\x0d")"},
      {"caf\xc3\xa9", R"("caf\xc3\xa9")"},
  };
  for (const Case& c : cases) EXPECT_EQ(LogValue(c.value), c.logged) << c.value;
  EXPECT_EQ(LogLine("join").Add("peer", 12).Add("count", "2/2").Add("created", true).str(),
            "event=join peer=12 count=2/2 created=true");
}

}  // namespace
}  // namespace qf::server
