// quickfive-server's WebSocket listener: games over it meet games over ENet,
// and the server's bounds hold for it as they do for ENet.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "net/free_port.h"
#include "net/metrics_client.h"
#include "net/server_fixture.h"
#include "net/ws_frames.h"
#include "net/ws_peer.h"
#include "platform/ws/ws_room.h"

namespace qf::test {
namespace {

namespace fs = std::filesystem;

// A TCP connection that never finishes its upgrade; Closed() once the server has shut it.
class SilentSocket {
 public:
  SilentSocket(int port, const char* from) : fd_(ConnectTcp(port, from)) {
    EXPECT_GE(fd_, 0);
    // Half a request: the server waits for the rest.
    const char part[] = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // The array's size counts the terminating zero, so one is taken off to send just the header
    // text. The blank line that would end the request is left out.
    EXPECT_GT(write(fd_, part, sizeof part - 1), 0);
  }
  ~SilentSocket() { close(fd_); }
  SilentSocket(const SilentSocket&) = delete;
  SilentSocket& operator=(const SilentSocket&) = delete;
  // Asks without waiting, so it can be a Pump condition. A read of 0 is an orderly close and -1 a
  // reset, and both count as closed. If the server has sent data, each call takes one byte of it
  // and answers false until the data is used up.
  bool Closed() const {
    pollfd p{fd_, POLLIN, 0};
    char byte;
    return poll(&p, 1, 0) == 1 && read(fd_, &byte, 1) <= 0;
  }

 private:
  // Owned here and closed once by the destructor, which is why copying is deleted.
  int fd_;
};

// Adds WebSocket peers to the server fixture: whole game clients, kept with the base's clients_,
// and hand-driven RawWs peers, kept in wsRaws_. StartWs must come first, since the other helpers
// use the address and port it stores.
class WsServer : public ServerFixture {
 protected:
  void StartWs(std::vector<std::string> args = {}) {
    // Port 0 lets the system choose a free port; the real one is read back from the server once it
    // runs.
    args.insert(args.end(), {"--ws", "127.0.0.1:0"});
    StartServer(args);
    wsAddress_ = server_->WsAddress();
    wsPort_ = std::stoi(wsAddress_.substr(wsAddress_.rfind(':') + 1));
    // A RawWs makes progress only inside Service(), so each pump has to poll them all. The list is
    // walked anew on every call, which takes in peers added later.
    alsoPump = [this] {
      for (auto& w : wsRaws_) w->Service();
    };
  }
  RoomSettings WsSettings() const { return {wsAddress_, "quickfive-tests", "1"}; }
  Client& WsConnected(const std::string& nickname) {
    return Connected(*clients_.emplace_back(std::make_unique<Client>(nickname, NewWsRoomClient())), WsSettings());
  }
  // Returns once the upgrade is through or has failed, so peers made one after another reach the
  // server in that order. The peer is put in wsRaws_ before the wait, because the pump services
  // only those in the list.
  RawWs& NewRawWs(const char* from = "127.0.0.1", int receiveBuffer = 0, const std::string& realIp = {}) {
    RawWs& raw = *wsRaws_.emplace_back(std::make_unique<RawWs>(wsPort_, from, receiveBuffer, realIp));
    EXPECT_TRUE(Pump([&] { return raw.connected || raw.closed; })) << "the WebSocket peer never connected";
    return raw;
  }
  // The join follows the hello without waiting for the welcome, as one connection keeps their
  // order. A refusal also ends the wait without failing here, so a test that needs the room has to
  // check for itself.
  RawWs& RawWsInRoom(const std::string& nickname, int receiveBuffer = 0, int maxPlayers = 0) {
    RawWs& raw = NewRawWs("127.0.0.1", receiveBuffer);
    raw.Send(net::Hello{net::kProtocolVersion, "quickfive-tests", "1", nickname});
    raw.Send(net::JoinRandom{{}, maxPlayers});
    EXPECT_TRUE(Pump([&] { return raw.Last<net::Joined>() || raw.closed; }));
    return raw;
  }
  void TearDown() override {
    ServerFixture::TearDown();
    wsRaws_.clear();
  }

  std::string wsAddress_;
  int wsPort_ = 0;
  // Held by pointer because the handlers inside a RawWs capture its address, and tests keep
  // references while the list grows.
  std::vector<std::unique_ptr<RawWs>> wsRaws_;
};

TEST_F(WsServer, AGameOverWebSocketAndOneOverEnetMeetInOneRandomRoomAndRelayToEachOther) {
  StartWs();
  Client& ann = InRoom("Ann", true);
  Client& bob = WsConnected("Bob");
  ASSERT_TRUE(bob->JoinRandomRoom());
  ASSERT_TRUE(Pump([&] { return bob->InRoom() && ann->PlayerCount() == 2; }));
  EXPECT_EQ(bob->RoomName(), ann->RoomName());
  ann->SetObjects(&ann.rec);
  bob->SetObjects(&bob.rec);
  ASSERT_TRUE(ann->Rpc(7, "Tap", RpcTarget::All, {int32_t{3}}));
  ASSERT_TRUE(bob->Rpc(7, "Tap", RpcTarget::All, {std::string("card")}));
  ASSERT_TRUE(bob->SendObservedState(7, {1, 2, 3}));
  const std::string fromAnn = RoomRecorder::CallLine(7, "Tap", {int32_t{3}}, ann->LocalNumber());
  const std::string fromBob = RoomRecorder::CallLine(7, "Tap", {std::string("card")}, bob->LocalNumber());
  const std::string state = "state 7 1,2,3 from " + std::to_string(bob->LocalNumber());
  auto has = [](const Client& c, const std::string& line) {
    return std::find(c.rec.log.begin(), c.rec.log.end(), line) != c.rec.log.end();
  };
  // Each line is looked for on the other player's side, so a call echoed to its own sender would
  // not satisfy this.
  EXPECT_TRUE(Pump([&] { return has(bob, fromAnn) && has(ann, fromBob) && has(ann, state); })) << server_->Log();
  const std::string log = server_->Log();
  EXPECT_TRUE(Contains(log, "event=listening transport=ws address=" + wsAddress_)) << log;
  EXPECT_EQ(Occurrences(log, "event=connect peer="), 2) << log;
  EXPECT_TRUE(Contains(log, "transport=enet")) << log;
  EXPECT_TRUE(Contains(log, "transport=ws")) << log;
  // A game that leaves over WebSocket is said to have left, not to have gone silent.
  bob->Disconnect();
  // Ann sees the room shrink first; by then the server has handled the leave. Bob connected
  // second, hence peer=2 in the log.
  ASSERT_TRUE(Pump([&] { return ann->PlayerCount() == 1; }));
  EXPECT_TRUE(Contains(server_->Log(), "event=disconnect peer=2 cause=left")) << server_->Log();
}

TEST_F(WsServer, TenThousandPeersFitAndAnEnetGameAfterAQuietSpellIsTakenIn) {
  // More than ENet's slots in one host: the peers past them come over WebSocket.
  StartWs({"--max-peers", "10000", "--handshake-timeout-ms", "200"});
  // Quiet past the handshake time: the ENet host, with no one on it, is no longer serviced every pass.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  // The pause was five times the 200 ms handshake time, so Ann's connection has to wake an ENet
  // host that has gone idle.
  Client& ann = InRoom("Ann", true);
  Client& bob = WsConnected("Bob");
  ASSERT_TRUE(bob->JoinRandomRoom());
  EXPECT_TRUE(Pump([&] { return bob->InRoom() && ann->PlayerCount() == 2; })) << server_->Log();
}

TEST_F(WsServer, WhatIsNotOneWholeBinaryMessageDropsThePeer) {
  const int metrics = FreeLoopbackPort();
  StartWs({"--max-message-bytes", "1024", "--metrics", "127.0.0.1:" + std::to_string(metrics)});
  struct Case {
    const char* what;
    std::function<void(RawWs&)> send;
    std::string refusal;  // empty: closed at once
    int closeCode;        // 0: not looked at
  } cases[] = {
      {"text", [](RawWs& w) { w.SendText("hello"); }, "sent a text message; messages are binary", 1008},
      {"over the limit", [](RawWs& w) { w.SendBytes(net::Bytes(1025, 0xc0)); },
       "sent a message of 1025 bytes; the limit is 1024", 1008},
      // Refused from the frame header: the server never buffers it. Its close frame (1009) may be lost
      // to the reset the kernel sends for the unread rest, so the code is not looked at.
      {"far over the limit", [](RawWs& w) { w.SendBytes(net::Bytes(64 * 1024, 0xc0)); }, "", 0},
      {"not msgpack", [](RawWs& w) { w.SendBytes({0xc1}); }, "sent bytes that are not a message", 1008},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawWs& w = NewRawWs();
    // A valid hello goes first, so the drop is for the message under test and not for a missing
    // greeting.
    w.Send(net::Hello{net::kProtocolVersion, "quickfive-tests", "1", "Eve"});
    c.send(w);
    ASSERT_TRUE(Pump([&] { return w.closed; })) << server_->Log();
    EXPECT_TRUE(Contains(w.Refusal(), c.refusal)) << w.Refusal();
    // Any text contains the empty string, so the check above proves nothing for a case without a
    // refusal; this one does.
    if (c.refusal.empty()) {
      EXPECT_EQ(w.Refusal(), "");
    }
    if (c.closeCode != 0) {
      EXPECT_EQ(w.closeCode, c.closeCode);
    }
  }
  EXPECT_EQ(Occurrences(server_->Log(), "kind=protocol"), 4) << server_->Log();
  // A game over ENet beside them is not touched.
  Client& ann = InRoom("Ann", true);
  EXPECT_TRUE(ann->IsConnected());
  // Kept outside the condition so that the counters below are read from the very page that
  // satisfied it.
  Http m;
  // Waits until no WebSocket peer is left and Ann is the one ENet peer, so all four drops are
  // behind the counts.
  ASSERT_TRUE(Pump([&] {
    m = Get(metrics, "/metrics");
    return Sample(m.body, "quickfive_transport_peers{transport=\"enet\"}") == 1 &&
           Sample(m.body, "quickfive_transport_peers{transport=\"ws\"}") == 0;
  })) << server_->Log();
  EXPECT_EQ(Sample(m.body, "quickfive_ws_bad_messages_total{kind=\"text\"}"), 1) << m.body;
  // Two cases are over the limit but one is counted under this kind, while all four count as
  // protocol drops below.
  EXPECT_EQ(Sample(m.body, "quickfive_ws_bad_messages_total{kind=\"too_large\"}"), 1) << m.body;
  EXPECT_EQ(Sample(m.body, "quickfive_drops_total{reason=\"protocol\"}"), 4) << m.body;
}

TEST_F(WsServer, AReaderThatFallsBehindIsDroppedAsTooSlowAndTheSenderGoesOn) {
  StartWs();
  RawPeer& sender = NewRaw();
  sender.Send(net::Hello{net::kProtocolVersion, "quickfive-tests", "1", "Sender"});
  sender.Send(net::CreateRoom{4});
  ASSERT_TRUE(Pump([&] { return sender.Last<net::Joined>(); }));
  Client& ann = WsConnected("Ann");
  ann->SetObjects(&ann.rec);
  // The size matches the sender's room of 4, as it does for the slow peer, so that all three meet
  // in one room.
  ASSERT_TRUE(ann->JoinRandomRoom(4));
  RawWs& slow = RawWsInRoom("Slow", 4096, 4);
  ASSERT_TRUE(Pump([&] { return ann->PlayerCount() == 3; }));
  // A read already under way still delivers one message; after that none is started. With no read
  // pending, the peer's closed flag cannot change either, so the drop is looked for in the
  // server's log.
  slow.GoDeaf();

  // A call of 16 texts, about 4 KB, 90 a second (under the rate limit) for three seconds: 1 MB.
  const net::Call blob{7, "Blob", RpcTarget::All, RpcArgs(RoomLimits::kMaxArgs, std::string(250, 'x')), 1, 1};
  constexpr int kCalls = 270;
  int sent = 0;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(Pump(
      [&] {
        // Sends as many calls as the time passed allows: at 0.5 s, 45 should be out. A late pass
        // catches up, so the rate holds on a slow machine.
        for (; sent < kCalls && sent < Since(start) * 90; ++sent) sender.Send(blob);
        return sent == kCalls && Contains(server_->Log(), "kind=too_slow");
      },
      6))
      << server_->Log();
  // The last call leaves just before 3 s, which gives the drop about one second more at most.
  EXPECT_LT(Since(start), 4.0) << "dropped within a bound, not by the peer time-out";
  auto blobs = [&] {
    return std::count_if(ann.rec.log.begin(), ann.rec.log.end(),
                         [](const std::string& l) { return l.starts_with("rpc 7 Blob"); });
  };
  // Ann gets all 270 calls, so dropping the slow reader cost the others nothing.
  ASSERT_TRUE(Pump([&] { return blobs() == kCalls && ann->PlayerCount() == 2; })) << blobs();
  EXPECT_FALSE(sender.closed) << sender.Refusal();
  EXPECT_TRUE(Contains(server_->Log(), "reason=\"was too slow to take in what was sent to it")) << server_->Log();
  EXPECT_EQ(Occurrences(server_->Log(), "kind=too_slow"), 1) << server_->Log();
}

TEST_F(WsServer, APeerThatAnswersNothingTimesOutAndOneThatIsOnlyQuietStays) {
  StartWs({"--peer-timeout-ms", "400", "--lobby-timeout-ms", "60000"});
  // Made first, so it is peer 1 in the log and the quiet one is peer 2.
  RawWs& hung = NewRawWs();
  RawWs& quiet = NewRawWs();
  for (RawWs* w : {&hung, &quiet}) w->Send(net::Hello{net::kProtocolVersion, "quickfive-tests", "1", "Ann"});
  ASSERT_TRUE(Pump([&] { return hung.Last<net::Welcome>() && quiet.Last<net::Welcome>(); }));
  // Service() now returns at once, so the pending read that would answer pings is not run. The
  // quiet peer's still is, on every pump.
  hung.frozen = true;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(Pump([&] { return Contains(server_->Log(), "event=disconnect peer=1 cause=timeout"); }, 3))
      << server_->Log();
  EXPECT_LT(Since(start), 1.5);
  // The quiet one sends nothing either, but it answers the server's pings: it stays past the timeout.
  Pump([] { return false; }, 0.6);
  // A condition that stays false makes the pump run its full 0.6 s, past the 400 ms timeout.
  EXPECT_FALSE(quiet.closed);
  EXPECT_FALSE(Contains(server_->Log(), "peer=2 cause")) << server_->Log();
}

TEST_F(WsServer, UnfinishedUpgradesAreClosedInTimeAndDoNotHoldOthersOut) {
  const int metrics = FreeLoopbackPort();
  StartWs({"--handshake-timeout-ms", "300", "--max-handshakes-per-address", "2", "--metrics",
           "127.0.0.1:" + std::to_string(metrics)});
  std::vector<std::unique_ptr<SilentSocket>> silent;
  for (int i = 0; i < 3; ++i) silent.push_back(std::make_unique<SilentSocket>(wsPort_, "127.0.0.2"));
  // The third from one address is closed at once; the first two when their time is up.
  ASSERT_TRUE(Pump([&] { return silent[2]->Closed(); }, 0.2));
  // The wait above ends within 0.2 s, short of the 300 ms limit, so the first two must still be
  // open.
  EXPECT_FALSE(silent[0]->Closed());
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(Pump([&] { return silent[0]->Closed() && silent[1]->Closed(); }, 2));
  EXPECT_LT(Since(start), 0.6);
  // Meanwhile another address upgrades as usual.
  Client& ann = WsConnected("Ann");
  EXPECT_TRUE(ann->IsConnected());
  Http m;
  EXPECT_TRUE(Pump([&] {
    m = Get(metrics, "/metrics");
    // Three, because the socket closed at once for being over the cap counts under the same reason
    // as the two that ran out of time.
    return Sample(m.body, "quickfive_drops_total{reason=\"handshake_timeout\"}") == 3;
  })) << m.body;
}

TEST_F(WsServer, ConnectionLimitsCountBothTransportsTogether) {
  struct Case {
    std::vector<std::string> args;
    const char* reason;
  } cases[] = {
      {{"--max-peers", "2"}, net::kRefusedServerFull},
      {{"--max-peers-per-address", "2"}, net::kRefusedAddressLimit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    // The peers here say no hello: however slow the machine, they stay until the last is turned away.
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--hello-timeout-ms", "60000"});
    StartWs(args);
    NewRaw();
    // Taken in by the server, not only connected on its own side: else the WebSocket peers may come first.
    ASSERT_TRUE(Pump([&] { return Contains(server_->Log(), "event=connect peer=1"); })) << server_->Log();
    // With the ENet peer this makes two, the limit in both cases, so the next one is the first too
    // many.
    RawWs& first = NewRawWs();
    RawWs& late = NewRawWs();
    ASSERT_TRUE(Pump([&] { return late.closed; })) << "never told\n" << server_->Log();
    EXPECT_EQ(late.Refusal(), c.reason);
    EXPECT_EQ(late.closeCode, 1008);
    EXPECT_FALSE(first.closed);
    EXPECT_TRUE(Contains(server_->Log(), "event=refuse address=127.0.0.1:")) << server_->Log();
    // And an ENet game past the limit is turned away too.
    RawPeer& enetLate = *raws_.emplace_back(std::make_unique<RawPeer>(server_->port()));
    ASSERT_TRUE(Pump([&] { return enetLate.closed; }));
    EXPECT_EQ(enetLate.Refusal(), c.reason);
    // The next case starts a new server, so this one's peers must be gone before it.
    raws_.clear();
    wsRaws_.clear();
  }
}

TEST_F(WsServer, BehindTheTrustedProxyTheLimitsCountTheGamesItNames) {
  StartWs({"--ws-proxy", "127.0.0.1", "--max-peers-per-address", "1", "--hello-timeout-ms", "60000"});
  RawWs& ann = NewRawWs("127.0.0.1", 0, "10.0.0.1");
  RawWs& bob = NewRawWs("127.0.0.1", 0, "10.0.0.2");
  // Same named address as Ann's, so it is over the limit of one, while Bob got in from the same
  // proxy under another name.
  RawWs& again = NewRawWs("127.0.0.1", 0, "10.0.0.1");
  ASSERT_TRUE(Pump([&] { return again.closed; }));
  EXPECT_EQ(again.Refusal(), net::kRefusedAddressLimit);
  EXPECT_FALSE(ann.closed || bob.closed);
  EXPECT_TRUE(Contains(server_->Log(), "address=\"10.0.0.2 via 127.0.0.1:")) << server_->Log();
  // From anywhere else the header is not believed.
  NewRawWs("127.0.0.3", 0, "10.0.0.3");
  RawWs& forged = NewRawWs("127.0.0.3", 0, "10.0.0.4");
  ASSERT_TRUE(Pump([&] { return forged.closed; }));
  EXPECT_EQ(forged.Refusal(), net::kRefusedAddressLimit);
}

TEST_F(WsServer, BehindTheTrustedProxyAnIPv6GameCountsByItsSubnetAndOneTheProxyDoesNotNameIsRefused) {
  StartWs({"--ws-proxy", "127.0.0.1", "--max-peers-per-address", "1", "--hello-timeout-ms", "60000"});
  const std::string unnamed = "The server cannot tell where this connection comes from.";
  struct Case {
    const char* realIp;  // empty: no header
    std::string refusal;
  } cases[] = {
      {"2001:db8:1:2::5", ""},
      {"2001:db8:1:2:ffff:ffff:ffff:9", net::kRefusedAddressLimit},  // the same /64
      {"2001:db8:1:3::5", ""},
      {"::ffff:10.0.0.7", ""},
      {"10.0.0.7", net::kRefusedAddressLimit},  // the same machine, written as IPv4
      {"", unnamed},
      {"unknown", unnamed},
      {"10.0.0.8, 10.0.0.9", unnamed},
  };
  // The order matters: admitted peers stay connected in wsRaws_, and the later refusals rest on
  // them. 2001:db8:1:2::5 holds the place that the next address, equal in its first 64 bits, is
  // refused for.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.realIp);
    RawWs& raw = NewRawWs("127.0.0.1", 0, c.realIp);
    raw.Send(net::Hello{net::kProtocolVersion, "quickfive-tests", "1", "Ann"});
    ASSERT_TRUE(Pump([&] { return raw.closed || raw.Last<net::Welcome>(); }));
    EXPECT_EQ(raw.Refusal(), c.refusal);
  }
}

TEST_F(WsServer, AReloadReachesTheListenerAndAStopTellsItsPeers) {
  // The process id keeps test runs at the same time from sharing one file.
  const fs::path config = fs::temp_directory_path() / ("qf_ws_" + std::to_string(getpid()) + ".conf");
  std::ofstream(config) << "handshake-timeout-ms = 5000\n";
  StartWs({"--config", config.string()});
  RawWs& w = NewRawWs();
  w.Send(net::Hello{net::kProtocolVersion, "quickfive-tests", "1", "Ann"});
  ASSERT_TRUE(Pump([&] { return w.Last<net::Welcome>(); }));
  std::ofstream(config) << "handshake-timeout-ms = 200\n";
  kill(server_->pid(), SIGHUP);
  // The socket must open after the reload, or it might be held to the old 5000 ms.
  ASSERT_TRUE(Pump([&] { return Contains(server_->Log(), "event=reload"); })) << server_->Log();
  SilentSocket silent(wsPort_, "127.0.0.2");
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(Pump([&] { return silent.Closed(); }, 2));
  // Well under the old 5000 ms, so closing this soon shows that the new 200 ms is in force.
  EXPECT_LT(Since(start), 1.0);

  EXPECT_EQ(server_->Stop(), 0) << server_->Log();
  // The server has already exited; the refusal and the close frame are read from what it left in
  // the socket.
  ASSERT_TRUE(Pump([&] { return w.closed; }, 1));
  EXPECT_EQ(w.Refusal(), "The server is shutting down.");
  EXPECT_EQ(w.closeCode, 1001);
  fs::remove(config);
}

}  // namespace
}  // namespace qf::test
