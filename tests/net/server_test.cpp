// quickfive-server against the faults its users meet most, and against input
// that no game would send.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "net/server_fixture.h"

namespace qf::test {
namespace {

using Log = std::vector<std::string>;

// Runs a real quickfive-server as a child process and checks what players see when joins race,
// hosts die, codes are guessed or a peer misbehaves. A test starts the server first, since clients
// and raw peers take its address from it, then acts and calls Pump until an expected state or log
// line appears. Game clients record their callbacks as text lines in a recorder, and many checks
// compare those lines exactly, so the log is emptied with Take just before the step under test.
// Raw peers send messages a game client would not.
class Server : public ServerFixture {};

// Thirteen clients ask for a random room before any of them is pumped again, so their requests and
// the rooms made after failed joins overlap. The raised per-address limit is needed because they
// share one loopback address.
TEST_F(Server, RandomJoinsAtTheSameMomentFillEachRoomBeforeOpeningAnother) {
  for (int limit : {2, 3}) {
    SCOPED_TRACE("rooms of " + std::to_string(limit));
    StartServer({"--max-peers-per-address", "32"});
    constexpr int kPeers = 13;
    std::vector<Client*> all;
    for (int i = 0; i < kPeers; ++i) all.push_back(&Connected("P" + std::to_string(i)));
    // What the lobby does: join at random, and make a room when none is found.
    for (Client* c : all) {
      // The hook must be in place before the join is asked for, or an early failure would go
      // unanswered. Capturing the pointer is sound because clients_ owns its clients through
      // unique_ptr, so growing the vector does not move them.
      c->rec.after = [c, limit](const std::string& line) {
        if (line.starts_with("join failed")) {
          EXPECT_TRUE((*c)->CreateRoom({.maxPlayers = limit}));
        }
      };
      ASSERT_TRUE((*c)->JoinRandomRoom(limit));
    }
    // Being in a room is not enough to count heads: a client may not yet have heard of those who
    // came in after it, hence the second wait below.
    ASSERT_TRUE(Pump([&] { return std::all_of(all.begin(), all.end(), [](Client* c) { return (*c)->InRoom(); }); }));
    // Settled once everyone sees the same room as its room-mates.
    auto room = [](Client* c) {
      // The joined nicknames serve as the room's identity. They are unique here, and the
      // comparison works because a client's list includes itself, so room-mates end up with the
      // same string.
      std::string names;
      for (const PeerInfo& p : (*c)->Peers()) names += p.nickname + ",";
      return names;
    };
    ASSERT_TRUE(Pump([&] {
      for (Client* c : all)
        for (const PeerInfo& p : (*c)->Peers())
          for (Client* other : all)
            if (other->service->Nickname() == p.nickname && room(other) != room(c)) return false;
      return true;
    }));
    std::map<std::string, int> rooms;
    for (Client* c : all) {
      EXPECT_LE((*c)->PlayerCount(), limit);
      rooms[room(c)] = (*c)->PlayerCount();
    }
    std::vector<int> sizes;
    for (const auto& [names, count] : rooms) sizes.push_back(count);
    std::sort(sizes.begin(), sizes.end());
    // With 13 peers, a limit of 2 gives six full rooms and one of 1, and a limit of 3 gives four
    // full rooms and one of 1. The remainder goes in front because sizes is sorted upwards.
    std::vector<int> expected(kPeers / limit, limit);
    expected.insert(expected.begin(), kPeers % limit);
    EXPECT_EQ(sizes, expected);
    // The next round starts a new server and reuses the same nicknames, so the old clients must go
    // first or Pump would keep polling them. The pointers in `all` dangle from here on.
    clients_.clear();
  }
}

// A client in a process of its own, killed while it hosts a room.
pid_t HostInAChild(const RoomSettings& settings) {
  // The child never leaves the loop below, so it cannot return into the test runner. The parent
  // gets the process id and has to kill and reap it.
  const pid_t pid = fork();
  if (pid != 0) return pid;
  auto service = NewEnetRoomClient();
  service->SetNickname("Ann");
  service->ConnectUsingSettings(settings);
  for (bool asked = false;; usleep(2000)) {
    service->Poll(0);
    // The flag is set only once CreateRoom accepts the request, so a refused request is tried
    // again on the next turn.
    if (service->IsConnected() && !asked) asked = service->CreateRoom({.maxPlayers = 2});
  }
}

TEST_F(Server, AKilledHostIsTimedOutAndTheMarkMovesToThePeerLeft) {
  StartServer({"--peer-timeout-ms", "1000", "--resume-ms", "1000"});
  const pid_t ann = HostInAChild(Settings());
  ASSERT_GT(ann, 0);
  Client& bob = Connected("Bob");
  // Joins as soon as Ann's room is there.
  ASSERT_TRUE(Pump([&] {
    // The line pushed here marks a request still under way. Bob asks again only when something
    // newer, such as a failed join, stands last in his log, so he does not send a request on every
    // pass.
    if (!bob->InRoom() && !bob.rec.log.empty() && bob.rec.log.back() != "join random") {
      bob.rec.log.push_back("join random");
      bob->JoinRandomRoom(2);
    }
    return bob->PlayerCount() == 2;
  }));
  ASSERT_TRUE(bob->Rpc(7, "Ready", RpcTarget::All, {}));  // the match begins
  EXPECT_EQ(bob->HostNumber(), 1);
  std::erase(bob.rec.log, "join random");
  std::erase_if(bob.rec.log, [](const std::string& l) { return l.starts_with("join failed"); });
  bob.rec.Take();

  // SIGKILL gives Ann no chance to say goodbye, so the server can notice only by her silence.
  // Waiting for the process then reaps it.
  kill(ann, SIGKILL);
  waitpid(ann, nullptr, 0);
  // Its seat is kept a while for it to come back, then let go.
  ASSERT_TRUE(Pump([&] { return bob->PlayerCount() == 1; }, 10)) << "the vanished peer was never removed";
  // The order matters: Ann is first marked away, her seat is given up only after the resume time,
  // and then the host mark passes to Bob.
  EXPECT_EQ(bob.rec.Take(), (Log{"away 1 Ann", "left 1 Ann", "host 2 Bob"}));
  EXPECT_TRUE(bob->IsHost());

  // Its match has begun: the seat Ann left is never offered to a newcomer.
  Client& cid = Connected("Cid");
  cid.rec.Take();
  ASSERT_TRUE(cid->JoinRandomRoom(2));
  ASSERT_TRUE(Pump([&] { return !cid.rec.log.empty(); }));
  EXPECT_EQ(cid.rec.Take(), (Log{"join failed " + std::to_string(room_error::kNoRoomFound)}));
  EXPECT_EQ(bob->PlayerCount(), 1);
  EXPECT_TRUE(Contains(server_->Log(), "cause=timeout")) << server_->Log();
}

// A server that holds its port but never says welcome: the client gives up
// by itself and says why, instead of waiting for ever.
TEST_F(Server, AServerThatNeverWelcomesIsGivenUpWithAReason) {
  StartServer();
  // StartServer returns only once the server listens, so the port is already open when the process
  // freezes.
  server_->Pause();
  Client& ann = NewClient("Ann");
  ASSERT_TRUE(ann->ConnectUsingSettings(Settings()));
  // Nothing but the client's own limit ends this attempt, so the wait is 12 s instead of the usual
  // 5.
  ASSERT_TRUE(Pump([&] { return !ann.rec.log.empty(); }, 12));
  server_->Resume();
  EXPECT_EQ(ann.rec.log, (Log{"disconnected"}));
  EXPECT_FALSE(ann->IsConnected());
  EXPECT_TRUE(ann->ConnectUsingSettings(Settings())) << "free to try again";
}

TEST_F(Server, AFriendsCodeFindsItsRoomOnceAndGuessingIsRefused) {
  StartServer();
  const RoomOptions friendRoom{.maxPlayers = 2, .keepOnLeave = true, .friendCode = true};
  Client& ann = InRoom("Ann", true, friendRoom);
  const std::string code = ann->RoomName();
  ASSERT_EQ(code.size(), kFriendCodeLength);
  for (char c : code) EXPECT_NE(kFriendCodeLetters.find(c), std::string_view::npos) << code;
  Client& dan = InRoom("Dan", true, friendRoom);
  EXPECT_NE(dan->RoomName(), code) << "codes are unique among open rooms";

  // Makes a join that is meant to fail and returns the lines it caused. An empty name stands for a
  // random join. The log is emptied first, so the first line to appear is the answer.
  auto failure = [&](Client& c, const std::string& name) {
    c.rec.Take();
    EXPECT_TRUE(name.empty() ? c->JoinRandomRoom() : c->JoinNamedRoom(name));
    EXPECT_TRUE(Pump([&] { return !c.rec.log.empty(); }));
    return c.rec.Take();
  };
  auto failed = [](int16_t why) { return Log{"join failed " + std::to_string(why)}; };
  // A random search never finds a friend's room: Cid gets a room of his own.
  Client& cid = Connected("Cid");
  EXPECT_EQ(failure(cid, ""), failed(room_error::kNoRoomFound));

  Client& bob = Connected("Bob");
  ASSERT_TRUE(bob->JoinNamedRoom(code));
  ASSERT_TRUE(Pump([&] { return bob->InRoom() && ann->PlayerCount() == 2; }));
  EXPECT_EQ(bob->RoomName(), code);
  // Begun, the room takes no one more by its code either.
  Client& eve = Connected("Eve");
  EXPECT_EQ(failure(eve, code), failed(room_error::kNoSuchRoom));
  // Together with the try at Ann's full room this makes five failed codes for Eve. The sixth try
  // names Dan's open room, which would otherwise let her in, so the refusal can only come from the
  // count.
  for (int i = 1; i < 5; ++i) EXPECT_EQ(failure(eve, "QQQQ" + std::to_string(i)), failed(room_error::kNoSuchRoom));
  EXPECT_EQ(failure(eve, dan->RoomName()), failed(room_error::kTooManyGuesses)) << "even the right code, for a while";
  // A new connection from the same machine comes from a new port: it is still the same guesser.
  Client& fay = Connected("Fay");
  EXPECT_EQ(failure(fay, dan->RoomName()), failed(room_error::kTooManyGuesses)) << "a reconnect starts no fresh count";
}

// Each case breaks one rule, and the server must drop that peer with a fitting reason while Ann
// and Bob play on. The short hello timeout keeps the silent case quick, and the rate of 50 sets
// the bound the flood must pass.
TEST_F(Server, BadInputDropsOnlyTheSenderWithAReason) {
  StartServer({"--hello-timeout-ms", "300", "--max-rate", "50", "--max-peers-per-address", "32"});
  Client& ann = InRoom("Ann", true);
  Client& bob = InRoom("Bob", false);

  using L = RoomLimits;
  // `reason` is only a part of the expected refusal, so it can leave out details such as the
  // number the room gave the offender.
  struct Case {
    const char* what;
    bool inRoom;  // the offender is in Ann and Bob's room first
    std::function<void(RawPeer&)> offend;
    std::string reason;
  } cases[] = {
      {"a call that claims another sender", true,
       [](RawPeer& r) {
         r.Send(net::Call{7, "PlayerPoint", RpcTarget::All, {1}, 1, 1});
       },
       "as peer 1, but it is peer"},
      {"a state that claims another sender", true,
       [](RawPeer& r) {
         r.Send(net::State{7, {1}, 2});
       },
       "as peer 2"},
      {"a copy among another peer's ids", true,
       [](RawPeer& r) {
         const int me = r.Last<net::Joined>()->local;
         r.Send(net::Copy{{kNetIdsPerPeer + 1, "Card", me, {}, {}}});
       },
       "not among its own"},
      {"an oversized message", true,
       [](RawPeer& r) {
         const int me = r.Last<net::Joined>()->local;
         // The text alone is kMaxLegalMessage bytes long, so the call encoded around it must be
         // longer.
         r.Send(net::Call{7, "Play", RpcTarget::All, {std::string(net::kMaxLegalMessage, 'x')}, me, 1});
       },
       "bytes; the limit is 8192"},
      {"too many arguments", true,
       [](RawPeer& r) {
         // One more than allowed: kMaxArgs is 16, which is why the reason speaks of 17. The method
         // name in the next case is likewise 257 bytes against 256.
         r.Send(net::Call{7, "Play", RpcTarget::All, RpcArgs(L::kMaxArgs + 1, 1), r.Last<net::Joined>()->local, 1});
       },
       "17 arguments"},
      {"an over-long text", true,
       [](RawPeer& r) {
         r.Send(net::Call{7, std::string(L::kMaxText + 1, 'm'), RpcTarget::All, {}, r.Last<net::Joined>()->local, 1});
       },
       "method name of 257 bytes"},
      {"a flood", true,
       [](RawPeer& r) {
         // Sixty messages leave in one burst, ten more than the rate allows for a second.
         for (int i = 0; i < 60; ++i)
           r.Send(net::State{7, {static_cast<uint8_t>(i)}, r.Last<net::Joined>()->local}, net::kStateChannel);
       },
       "more than 50 messages a second"},
      {"bytes that do not decode", true,
       [](RawPeer& r) {
         // SendBytes skips Encode, which could only produce well-formed messages.
         r.SendBytes({0xc1, 0x00});
       },
       "not a message"},
      {"a message only the server sends", true, [](RawPeer& r) { r.Send(net::Welcome{}); }, "only the server sends"},
      {"a call before hello", false,
       [](RawPeer& r) {
         r.Send(net::Call{7, "Play", RpcTarget::All, {}, 1, 1});
       },
       "before its hello"},
      {"another protocol version", false,
       [](RawPeer& r) {
         r.Send(net::Hello{net::kProtocolVersion + 1, "quickfive-tests", "1", "Old"});
       },
       "update the game"},
      {"a connection that sends nothing", false, [](RawPeer&) {}, "said no hello in time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawPeer& raw = c.inRoom ? RawInRoom("Zed") : NewRaw();
    if (c.inRoom) {
      // RawInRoom also returns when the peer was closed, and the offences dereference Joined, so
      // it must be there before they run.
      ASSERT_TRUE(raw.Last<net::Joined>());
      // Both must have seen Zed arrive. Otherwise the later wait for two players could be met by
      // the count from before he joined.
      ASSERT_TRUE(Pump([&] { return ann->PlayerCount() == 3 && bob->PlayerCount() == 3; }));
    }
    c.offend(raw);
    ASSERT_TRUE(Pump([&] { return raw.closed; })) << "never dropped";
    EXPECT_TRUE(Contains(raw.Refusal(), c.reason)) << raw.Refusal();
    // Nothing of the offender's reached the others, and they go on.
    ASSERT_TRUE(Pump([&] { return ann->PlayerCount() == 2 && bob->PlayerCount() == 2; }));
    // This destroys the peer, so `raw` must not be used after it.
    Vanish(raw);
    // Clears away the lines about Zed's coming and going, so that the ping must be the only line
    // in either log.
    ann.rec.Take();
    bob.rec.Take();
    ASSERT_TRUE(ann->Rpc(7, "Ping", RpcTarget::All, {}));
    ASSERT_TRUE(Pump([&] { return !bob.rec.log.empty(); }));
    EXPECT_EQ(bob.rec.Take(), Log{"rpc 7 Ping() from 1"});
    EXPECT_EQ(ann.rec.Take(), Log{"rpc 7 Ping() from 1"});
  }
  EXPECT_TRUE(Contains(server_->Log(), "level=warning event=drop peer=")) << server_->Log();
}

TEST_F(Server, CallsToTheHostReachOnlyTheHost) {
  StartServer();
  Client& ann = InRoom("Ann", true);
  Client& bob = InRoom("Bob", false);
  RawPeer& raw = RawInRoom("Zed");
  ASSERT_TRUE(Pump([&] { return ann->PlayerCount() == 3 && bob->PlayerCount() == 3; }));
  ann.rec.Take();
  bob.rec.Take();
  // Zed says it thinks it is the host: the server knows better.
  raw.Send(net::Call{7, "EnterRandomCard", RpcTarget::Host, {}, 3, 3});
  // The fence is sent after Zed's call and goes to everyone. Once it shows up, a log without
  // EnterRandomCard means that call was not passed on to that player.
  ASSERT_TRUE(bob->Rpc(7, "Fence", RpcTarget::All, {}));
  ASSERT_TRUE(Pump([&] { return ann.rec.log.size() == 2; }));
  EXPECT_EQ(ann.rec.Take(), (Log{"rpc 7 EnterRandomCard() from 3", "rpc 7 Fence() from 2"}));
  EXPECT_EQ(bob.rec.Take(), Log{"rpc 7 Fence() from 2"});
  EXPECT_FALSE(raw.closed);
  EXPECT_EQ(raw.Last<net::Call>()->method, "Fence");
}

TEST_F(Server, TheGameShowsWhyTheServerDroppedIt) {
  StartServer({"--max-rate", "5"});
  Client& ann = InRoom("Ann", true);
  const std::string reason = ReasonForDrop(ann, [&] {
    // The ten calls are made in one go without pumping, twice the five a second allowed.
    for (int i = 0; i < 10; ++i) ann->Rpc(7, "Play", RpcTarget::All, {i});
  });
  EXPECT_EQ(reason, "The server closed the connection: the game sent more than 5 messages a second.");
}

TEST_F(Server, TheGameIsToldWhenTheServerStopsAndTheServerLogsEachStep) {
  StartServer();
  Client& ann = InRoom("Ann", true);
  // Stop waits for the process to end and polls no client meanwhile, so Ann learns of it only in
  // the Pump that follows.
  EXPECT_EQ(server_->Stop(), 0) << server_->Log();
  ASSERT_TRUE(Pump([&] { return !ann->IsConnected(); }));
  EXPECT_EQ(ann.rec.log.back(), "disconnected");
  // The log outlives the stopped server, as its file is removed only with the ServerProcess. The
  // address ends at the colon because the client's port varies, and 1/16 shows the room size when
  // the options name none.
  for (const char* line : {"event=connect peer=1 address=127.0.0.1:",
                           "event=join peer=1 room=1 number=1 created=true count=1/16", "event=stopped"})
    EXPECT_TRUE(Contains(server_->Log(), line)) << line << "\n" << server_->Log();
}

}  // namespace
}  // namespace qf::test
