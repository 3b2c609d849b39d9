// quickfive-server against peers that would take more than their share: slow
// readers, unfinished handshakes, too many connections, a log nobody reads;
// and what an operator has: settings, signals, metrics.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "net/free_port.h"
#include "net/metrics_client.h"
#include "net/redis_process.h"
#include "net/server_fixture.h"
#include "server/settings.h"

namespace qf::test {
namespace {

namespace fs = std::filesystem;

// Tests that start a real quickfive-server process and talk to it over the loopback network. Raw
// peers send whatever a test wants, Clients behave as a game does, and Pump polls a condition
// until it holds or its time runs out. What the server did is then read from its log, its metrics
// or its exit status.
class ServerBounds : public ServerFixture {
 protected:
  // A call of 16 texts: about 4 KB, the largest a game may send.
  static net::Call Blob(int from) {
    // With 16 arguments of 250 characters a call carries 4000 bytes of text. `from` has to be the
    // sender's own player number in its room, so callers need to know in which order the peers
    // joined.
    return {7, "Blob", RpcTarget::All, RpcArgs(RoomLimits::kMaxArgs, std::string(250, 'x')), from, 1};
  }
};

TEST_F(ServerBounds, AReaderThatFallsBehindIsDroppedAsTooSlowAndTheSenderGoesOn) {
  StartServer({"--max-peers-per-address", "64"});
  RawPeer& sender = NewRaw();
  sender.Send(net::Hello{net::kProtocolVersion, "quickfive-tests", "1", "Sender"});
  sender.Send(net::CreateRoom{16});
  // The room has to exist before Ann looks for one. Waiting here also makes the sender player 1,
  // the number that Blob(1) claims below.
  ASSERT_TRUE(Pump([&] { return sender.Last<net::Joined>(); }));
  Client& ann = InRoom("Ann", false);
  std::vector<RawPeer*> slow;
  for (int i = 0; i < 3; ++i) slow.push_back(&RawInRoom("Slow" + std::to_string(i)));
  // All five are in the room before three of them go deaf, so what piles up for those three is the
  // blobs and not the traffic of joining.
  ASSERT_TRUE(Pump([&] { return ann->PlayerCount() == 5; }));
  for (RawPeer* s : slow) s->deaf = true;

  // 90 calls a second, under the rate limit of 100, for three seconds.
  constexpr int kCalls = 270;
  // At 90 calls a second and 4000 bytes of text a call, a receiver that stops reading falls behind
  // by about 360 KB a second, or about 1 MB over the whole run.
  int sent = 0;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(Pump(
      [&] {
        // Sends as many calls as the elapsed time allows: after 0.5 s the loop runs until 45 are
        // out. A late poll is made up for by a short burst, and the total stays on the 90 a second
        // line. The last call, with `sent` at 269, goes out just before 3 s.
        for (; sent < kCalls && sent < Since(start) * 90; ++sent) sender.Send(Blob(1));
        // Both halves are needed: the drops may come while calls are still being sent, and the
        // count of blobs below expects all 270 to have gone out.
        return sent == kCalls && Occurrences(server_->Log(), "kind=too_slow") == 3;
      },
      6))
      << server_->Log();
  // Sending alone takes about 3 s, so this leaves about one second more for the last of the three
  // drops.
  EXPECT_LT(Since(start), 4.0) << "dropped within a bound, not by the peer time-out";
  // The one that keeps up hears every call, and the slow ones leave.
  auto blobs = [&] {
    // Matched by the start of the line, since the rest of it would hold the 4 KB of arguments.
    return std::count_if(ann.rec.log.begin(), ann.rec.log.end(),
                         [](const std::string& l) { return l.starts_with("rpc 7 Blob"); });
  };
  // Two players remain once the three slow ones are gone, the sender and Ann. An exact 270 shows
  // that dropping the others cost Ann no call and gave her none twice.
  ASSERT_TRUE(Pump([&] { return blobs() == kCalls && ann->PlayerCount() == 2; })) << blobs();
  EXPECT_FALSE(sender.closed) << sender.Refusal();
  // Had the sender gone over the rate limit, the test would be measuring another rule. This shows
  // the pace stayed under it.
  EXPECT_FALSE(Contains(server_->Log(), "kind=rate")) << server_->Log();
  EXPECT_TRUE(ann->IsConnected());
  EXPECT_TRUE(Contains(server_->Log(), "reason=\"was too slow to take in what was sent to it")) << server_->Log();
}

TEST_F(ServerBounds, AConnectionTheServerCannotTakeIsToldWhyAndLogged) {
  // A case fills the server up to one limit and then adds one connection. In the first, two
  // addresses take both places, so a third address is refused though it holds none. In the second,
  // the first address already has its two, and the peer on another address shows that the limit is
  // counted per address.
  struct Case {
    std::vector<std::string> args;
    std::vector<const char*> taken;  // addresses connected first
    const char* from;
    const char* reason;
  } cases[] = {
      {{"--max-peers", "2"}, {"127.0.0.1", "127.0.0.2"}, "127.0.0.3", net::kRefusedServerFull},
      {{"--max-peers-per-address", "2"},
       {"127.0.0.1", "127.0.0.1", "127.0.0.2"},
       "127.0.0.1",
       net::kRefusedAddressLimit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    StartServer(c.args);
    for (const char* from : c.taken) NewRaw(from);
    RawPeer& late = NewRaw(c.from);
    ASSERT_TRUE(Pump([&] { return late.closed; })) << "never told";
    EXPECT_EQ(late.Refusal(), c.reason);
    // The late peer is the last in raws_, so the loop stops one short of it: those that came
    // before must still be connected.
    for (std::size_t i = 0; i + 1 < raws_.size(); ++i) EXPECT_FALSE(raws_[i]->closed);
    EXPECT_TRUE(Contains(server_->Log(), std::string("event=refuse address=") + c.from)) << server_->Log();
    // The next case starts a new server in the same fixture. Peers left over from this one would
    // be counted among its own by the loop above.
    raws_.clear();
  }
}

TEST_F(ServerBounds, UnfinishedHandshakesDoNotHoldTheSlots) {
  StartServer({"--max-peers", "8", "--handshake-timeout-ms", "500"});
  // Four addresses that keep opening connections and never finish one.
  std::vector<ENetHost*> attackers;
  // Four addresses, so that no single one accounts for all the half-open connections. A local port
  // of 0 lets the system choose one, and 64 is how many connections a host can have open at once.
  for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}) {
    ENetAddress local{};
    enet_address_set_host_ip(&local, from);
    attackers.push_back(enet_host_create(&local, 64, net::kChannelCount, 0, 0));
    ASSERT_TRUE(attackers.back());
  }
  ENetAddress server{};
  enet_address_set_host_ip(&server, "127.0.0.1");
  server.port = static_cast<enet_uint16>(server_->port());
  // The connect request is queued and flushed out, but these hosts are never serviced. The
  // server's answer is therefore never read or acknowledged, and the handshake stays half done.
  auto attack = [&] {
    for (ENetHost* h : attackers) {
      enet_host_connect(h, &server, net::kChannelCount, 0);
      enet_host_flush(h);
    }
  };
  // Ten rounds from four hosts ask for 40 connections where the server has 8 places. The rounds
  // take about 200 ms, less than the 500 ms handshake time-out, so the first ones have not yet
  // expired when Ann begins to connect.
  for (int i = 0; i < 10; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(20))) attack();
  Client& ann = NewClient("Ann");
  ASSERT_TRUE(ann->ConnectUsingSettings(Settings()));
  int rounds = 0;
  EXPECT_TRUE(Pump(
      [&] {
        // New requests keep coming while Ann connects, one round for every 25 polls. She has to
        // get a place in spite of them, not after they have stopped.
        if (++rounds % 25 == 0) attack();
        return ann->IsConnected();
      },
      4));
  for (ENetHost* h : attackers) enet_host_destroy(h);
}

// Handshakes over the per-address limit are ended with a word: a connection that had the server's
// first answer hears of it at once, not only at its own time-out (ENet's is 5 s at the least).
TEST_F(ServerBounds, HandshakesOverTheAddressLimitAreToldAtOnce) {
  StartServer({"--max-handshakes-per-address", "2"});
  ENetAddress server{};
  enet_address_set_host_ip(&server, "127.0.0.1");
  server.port = static_cast<enet_uint16>(server_->port());
  // Five connections asked for at once, whose answers are read only once the server has counted them.
  constexpr int kAsked = 5;
  std::vector<ENetHost*> hosts;
  for (int i = 0; i < kAsked; ++i) {
    // No local address is given, so the host only makes connections out, from a port the system
    // picks. With one host per connection, each has its own socket, on which its answer can wait
    // unread.
    hosts.push_back(enet_host_create(nullptr, 1, net::kChannelCount, 0, 0));
    ASSERT_TRUE(hosts.back());
    enet_host_connect(hosts.back(), &server, net::kChannelCount, 0);
    enet_host_flush(hosts.back());
  }
  // Nothing is serviced during this pause, so none of the five can complete its handshake and all
  // of them count as unfinished at the same time.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int told = 0;
  // Services all the hosts in turn until `until` disconnects have been counted in total or the
  // time is up. `told` carries over from one call to the next, so `until` is a running total and
  // not a number of new ones.
  auto serviceFor = [&](double seconds, int until) {
    for (const auto start = std::chrono::steady_clock::now(); Since(start) < seconds && told < until;
         std::this_thread::sleep_for(std::chrono::milliseconds(5)))
      for (ENetHost* h : hosts)
        for (ENetEvent e; enet_host_service(h, &e, 0) > 0;) {
          told += e.type == ENET_EVENT_TYPE_DISCONNECT;
          // A packet that ENet hands over in a receive event belongs to the caller, who must free
          // it.
          if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
        }
  };
  // Five asked and two allowed leaves three to be told. The call returns as soon as the third is,
  // so the 2 s are spent in full only on a failure.
  serviceFor(2, kAsked - 2);
  EXPECT_EQ(told, kAsked - 2) << "the ones over the limit are told within 2 s";
  // The target is now all five, which is not expected to be reached, so this watches for the whole
  // 0.3 s. A disconnect of one of the two that are allowed would raise the count above three.
  serviceFor(0.3, kAsked);
  EXPECT_EQ(told, kAsked - 2) << "the two within it are kept";
  for (ENetHost* h : hosts) enet_host_destroy(h);
}

TEST_F(ServerBounds, ALogNobodyReadsNeverStopsTheServer) {
  // Nothing in this test reads the log, so the metrics port cannot be learnt from it as in the
  // next test. Both ports are picked before the start, and /health tells when the server is up.
  const int metrics = FreeLoopbackPort(SOCK_STREAM);
  server_ = std::make_unique<ServerProcess>(
      std::vector<std::string>{"--port", std::to_string(FreeLoopbackPort(SOCK_DGRAM)), "--metrics",
                               "127.0.0.1:" + std::to_string(metrics), "--max-peers-per-address", "1000"},
      true);
  ASSERT_TRUE(Pump([&] { return Get(metrics, "/health").status == 200; }));
  // Each logs its connect and hello: far more than a pipe holds. (They stay:
  // ENet seeds a host's connection ids from its address in memory and the
  // time, so hosts made and freed in turn could send ids the server still has.)
  for (int i = 0; i < 400; ++i) {
    RawPeer& raw = NewRaw();
    ASSERT_TRUE(raw.connected) << "peer " << i;
    raw.Send(net::Hello{net::kProtocolVersion, "quickfive-tests", "1", "Peer" + std::to_string(i)});
  }
  // A create and a join need the server to take in messages and answer them. If it were stuck
  // writing to a full log, neither would finish.
  Client& ann = InRoom("Ann", true);
  Client& bob = InRoom("Bob", false);
  EXPECT_EQ(ann->PlayerCount(), 2);
  EXPECT_EQ(bob->PlayerCount(), 2);
  const Http m = Get(metrics, "/metrics");
  EXPECT_EQ(m.status, 200);
  // Zero passes too: how many lines are lost depends on timing, so the number itself is not
  // checked.
  EXPECT_GE(Sample(m.body, "quickfive_log_lines_dropped_total"), 0) << m.body;
  clients_.clear();
  EXPECT_EQ(server_->Stop(), 0) << "it stops, log or no log";
}

TEST_F(ServerBounds, MetricsAndHealthSayWhatTheServerIsDoing) {
  StartServer({"--metrics", "127.0.0.1:0", "--max-rate", "20"});
  // The server was given port 0 for its metrics and so chose a free one. The line it logs is the
  // only place to learn which.
  const int port = server_->PortAfter("event=metrics_listening address=127.0.0.1:");
  ASSERT_NE(port, 0) << server_->Log();
  // A limit of two makes Ann's room full once Bob is in. Zed's join can then lead only to Cid's
  // room, and there is one room of each state to count.
  Client& ann = InRoom("Ann", true, {.maxPlayers = 2});
  Client& bob = InRoom("Bob", false, {.maxPlayers = 2});
  InRoom("Cid", true);
  ASSERT_TRUE(ann->Rpc(7, "Ping", RpcTarget::All, {}));
  // Bob hearing the call shows that the server has relayed it, which the latency count checked
  // below depends on.
  ASSERT_TRUE(Pump([&] { return !bob.rec.log.empty() && bob.rec.log.back() == "rpc 7 Ping() from 1"; }));
  RawPeer& zed = RawInRoom("Zed");  // joins Cid's room, then floods
  // Sent in one go, 30 messages are well past the 20 a second this server was started with,
  // whatever the speed of the machine.
  for (int i = 0; i < 30; ++i) zed.Send(net::State{7, {1}, 2}, net::kStateChannel);
  ASSERT_TRUE(Pump([&] { return zed.closed; }));

  std::string body;
  // The server may close Zed before a reading of the metrics shows it, so they are fetched until
  // the drop is counted and three peers are left: Ann, Bob and Cid. The checks below use that last
  // body, so they all look at the same moment.
  ASSERT_TRUE(Pump([&] {
    body = Get(port, "/metrics").body;
    return Sample(body, "quickfive_drops_total{reason=\"rate\"}") == 1 && Sample(body, "quickfive_peers") == 3;
  })) << body;
  struct Expect {
    const char* sample;
    double value;
  } expected[] = {
      {"quickfive_rooms{state=\"listed\"}", 1},    // Cid's, with space
      {"quickfive_rooms{state=\"unlisted\"}", 1},  // Ann and Bob's, full
      {"quickfive_room_creates_total", 2},
      {"quickfive_room_joins_total", 2},
      {"quickfive_drops_total{reason=\"too_slow\"}", 0},
  };
  // Ann and Cid make the two creates, Bob and Zed the two joins. Zed's join still counts after its
  // drop, as these are totals over the server's life. The too_slow sample must be there at 0,
  // before any such drop.
  for (const Expect& e : expected) EXPECT_EQ(Sample(body, e.sample), e.value) << e.sample << "\n" << body;
  EXPECT_GE(Sample(body, "quickfive_messages_total{direction=\"in\"}"), 25);  // the flood up to its drop
  EXPECT_GT(Sample(body, "quickfive_bytes_total{direction=\"out\"}"), 0);
  EXPECT_GE(Sample(body, "quickfive_relay_latency_seconds_count"), 1);
  EXPECT_GT(Sample(body, "quickfive_resident_memory_bytes"), 1e6);
  EXPECT_TRUE(Contains(body, "# TYPE quickfive_drops_total counter")) << body;
  const Http health = Get(port, "/health");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body, "serving\n");
  // A game that leaves is told apart from one that timed out.
  bob->Disconnect();
  // Bob was the second to connect, hence peer=2.
  EXPECT_TRUE(Pump([&] { return Contains(server_->Log(), "event=disconnect peer=2 cause=left"); })) << server_->Log();
}

// A settings file of `name = value` lines and what the command line says over it; SIGHUP reads it again.
TEST_F(ServerBounds, SettingsComeFromTheFileTheCommandLineWinsAndSighupReadsThemAgain) {
  const fs::path dir = fs::temp_directory_path() / ("qf_settings_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path config = dir / "server.conf", log = dir / "server.log";
  // Gets a new client dropped for sending too fast and returns the reason it was given, which
  // names the limit in force. `messages` has to be above that limit: 12 for limits of 5 and 7, 15
  // for a limit of 9.
  auto flood = [&](int messages) {
    Client& c = InRoom("Flood", true);
    const std::string reason = ReasonForDrop(c, [&] {
      for (int i = 0; i < messages; ++i) c->Rpc(7, "Play", RpcTarget::All, {i});
    });
    // The next flood starts with a client of its own and finds none left over from this one.
    clients_.clear();
    return reason;
  };
  // The stream is a temporary, closed at the end of the statement, so the file is complete on disk
  // before the server reads it. The other settings files in these tests are written the same way.
  std::ofstream(config) << "# the limits\nmax-rate = 5\nlog-level = \"info\"\n";
  StartServer({"--config", config.string(), "--max-rate", "7"});
  EXPECT_TRUE(Contains(flood(12), "more than 7 messages a second"));

  // The same file without --max-rate on the command line: now its own 5 applies.
  StartServer({"--config", config.string(), "--log-file", log.string()});
  EXPECT_TRUE(Contains(flood(12), "more than 5 messages a second"));
  // A rotation: the file moves away, the settings change, the server is told.
  fs::rename(log, dir / "server.log.1");
  std::ofstream(config) << "max-rate = 9\n";
  // Until this signal the server still has the renamed file open and writes there. The reload line
  // turning up under the old name shows that it has opened a new file.
  kill(server_->pid(), SIGHUP);
  ASSERT_TRUE(Pump([&] { return Contains(server_->Log(), "event=reload"); })) << "no new log";
  EXPECT_TRUE(Contains(flood(15), "more than 9 messages a second"));
  // What was logged before the rotation stays in the file that was moved away.
  EXPECT_TRUE(Contains(ServerProcess::ReadAll(dir / "server.log.1"), "event=listening"));
  // A settings file gone bad on a reload leaves the settings as they were.
  std::ofstream(config) << "max-rate = lots\n";
  kill(server_->pid(), SIGHUP);
  ASSERT_TRUE(Pump([&] { return Contains(server_->Log(), "event=reload_failed"); }));
  // Still 9, the value from the last good reload, and not a built-in one.
  EXPECT_TRUE(Contains(flood(15), "more than 9 messages a second"));
  EXPECT_EQ(server_->Stop(), 0);
  fs::remove_all(dir);
}

// How a run ended. A status of -1 means there is no exit code: the program did not start, did not
// end in time or was ended by a signal.
struct Ended {
  int status = -1;
  std::string errors;
};
// Runs quickfive-server with `args` until it exits by itself (at most 5 s).
Ended RunToEnd(std::vector<std::string> args) {
  // The name is the same for all runs within one test process, so runs must follow one another and
  // not overlap.
  const fs::path err = fs::temp_directory_path() / ("qf_server_err_" + std::to_string(getpid()));
  args.insert(args.begin(), std::string(QF_BINARY_DIR) + "/quickfive-server");
  const pid_t pid = Spawn(args, {.err = err.string()});
  Ended e;
  if (pid == 0) return e;
  for (int i = 0; i < 500; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
    int raw = 0;
    // With WNOHANG, waitpid returns 0 at once while the program is still running. 500 tries 10 ms
    // apart make up the 5 s.
    if (waitpid(pid, &raw, WNOHANG) == pid) {
      e.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      break;
    }
  }
  if (e.status == -1) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  e.errors = ServerProcess::ReadAll(err);
  fs::remove(err);
  return e;
}

// A TCP port held by a program that is not a quickfive-server.
class HeldPort {
 public:
  // Binds to port 0 so that the system picks a free port, then asks with getsockname which one it
  // was. The checks are EXPECT and not ASSERT because ASSERT returns from the function, which a
  // constructor does not allow.
  HeldPort() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), size), 0);
    EXPECT_EQ(listen(fd_, 1), 0);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size);
    port_ = ntohs(a.sin_port);
  }
  ~HeldPort() { close(fd_); }
  // A copy would hold the same descriptor, and the two destructors would close it twice.
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_;
  int port_ = 0;
};

// Starts the real program with one bad setup after another and checks the exit status and that the
// error output names the cause. In this table status 1 goes with an address already in use, and
// status 2 with a setting that is wrong in itself or cannot work on this machine.
TEST(ServerStart, BadSettingsExitWithStatusTwoAndTheTrueCause) {
  const fs::path dir = fs::temp_directory_path() / ("qf_bad_" + std::to_string(getpid()));
  fs::create_directories(dir);
  auto file = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir / name) << text;
    return (dir / name).string();
  };
  const std::string config = file("unknown.conf", "# a misspelt name\nno-such-setting = 1\n");
  const std::string twice = file("twice.conf", "max-rate = 5\nmax-rate = 7\n");
  const std::string twiceApart = file("apart.conf", "max-rate = 5\n# the port\nport = 0\n\nmax-rate = 5\n");
  const std::string badValue = file("value.conf", "port = 0\n\nmax-rate = lots\n");
  const std::string noEquals = file("line.conf", "max-rate 5\n");
  const std::string good = file("good.conf", "max-rate = 5\n");
  const std::string badDirectory = file("directory.conf", "directory = \"10.0.0.5:6379\"\n");
  // A working server whose game and metrics ports the cases below try to take. It has to outlive
  // the loop, or those ports would be free again.
  ServerProcess running({"--metrics", "127.0.0.1:0"});
  const std::string runningMetrics =
      "127.0.0.1:" + std::to_string(running.PortAfter("event=metrics_listening address=127.0.0.1:"));
  const HeldPort held;
  // `cause` is only a part of the error output. For a metrics port given as port+1000 the sum is
  // checked: 65000 + 1000 = 66000, past the last port, 65535.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string cause;
  } cases[] = {
      {{"--bind", "192.0.2.1", "--port", "0"}, 2, "cannot listen on 192.0.2.1:0: Cannot assign requested address"},
      {{"--bind", "example.org"}, 2, "\"example.org\" is not an IPv4 address"},
      {{"--config", "/nonexistent/server.conf"}, 2, "/nonexistent/server.conf"},
      {{"--config", config}, 2, config + ":2: no-such-setting is not a setting"},
      // A setting given twice in one file is refused, whatever stands between.
      {{"--config", twice}, 2, twice + ":2: max-rate is given twice (first on line 1)"},
      {{"--config", twiceApart}, 2, twiceApart + ":5: max-rate is given twice (first on line 1)"},
      {{"--config", badValue}, 2, badValue + ":3: --max-rate: Value lots not in range"},
      {{"--config", noEquals}, 2, noEquals + ":1: \"max-rate 5\" is not `name = value`"},
      {{"--config", good, "--config", badDirectory},
       2,
       badDirectory + ":1: --directory: \"10.0.0.5:6379\" is not redis://"},
      {{"--public-address", "nonsense"}, 2, "--public-address: \"nonsense\" is not HOST:PORT"},
      {{"--public-address", "rooms.example"}, 2, "--public-address: \"rooms.example\" is not HOST:PORT"},
      {{"--public-address", "rooms.example:0"}, 2, "is not HOST:PORT"},
      {{"--public-address", ":7777"}, 2, "is not HOST:PORT"},
      {{"--log-file", (dir / "missing" / "server.log").string(), "--port", "0"}, 2, "missing does not exist"},
      {{"--metrics", "127.0.0.1:port+1000", "--port", "65000"}, 2, "is past port 65535"},
      // A metrics port in use ends the start as the game port does, whoever holds it.
      {{"--metrics", runningMetrics, "--port", "0"},
       1,
       "cannot serve metrics on " + runningMetrics + ": Address already in use"},
      {{"--metrics", held.Address(), "--port", "0"},
       1,
       "cannot serve metrics on " + held.Address() + ": Address already in use"},
      {{"--ws", held.Address(), "--port", "0"}, 1, "Address already in use"},
      {{"--metrics", "localhost"}, 2, "is not HOST:PORT"},
      {{"--max-peers", "10001"}, 2, "--max-peers: Value 10001 not in range"},
      {{"--ws", "localhost"}, 2, "is not HOST:PORT"},
      // Games in a browser on the other processes would be told an address on no network.
      {{"--ws", "0.0.0.0:0", "--port", "0", "--directory", "redis://127.0.0.1:1"},
       2,
       "--directory with --ws 0.0.0.0:PORT needs --public-ws-address"},
      {{"--ws", "example.org:0", "--port", "0"}, 2, "--ws \"example.org\" is not an IPv4 address"},
      {{"--ws", "192.0.2.1:0", "--port", "0"},
       2,
       "cannot listen for WebSocket on 192.0.2.1:0: Cannot assign requested address"},
      {{"--port", std::to_string(running.port())}, 1, "Address already in use"},
  };
  for (const Case& c : cases) {
    // Names the case by its second argument, so a case needs at least two.
    SCOPED_TRACE(c.args[1]);
    const Ended e = RunToEnd(c.args);
    EXPECT_EQ(e.status, c.status) << e.errors;
    EXPECT_TRUE(Contains(e.errors, c.cause)) << e.errors;
  }
  EXPECT_FALSE(fs::exists(dir / "missing")) << "a log file's folder is not made";
  fs::remove_all(dir);
}

TEST(ServerSettings, ALaterFileWinsOverAnEarlierAndTheCommandLineOverBoth) {
  const fs::path dir = fs::temp_directory_path() / ("qf_files_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "shared.conf") << "max-rate = 5\nmax-rooms = 9\nlog-level = \"warn\"\n";
  std::ofstream(dir / "own.conf") << "max-rate = 6\n";
  const std::string shared = (dir / "shared.conf").string(), own = (dir / "own.conf").string();
  // own.conf sets only max-rate, so the room limit and log level checked below must come through
  // from shared.conf. The last case puts --max-rate ahead of the files and still gets 7: the
  // command line wins by its kind, not by its place.
  struct Case {
    std::vector<std::string> args;
    double rate;
  } cases[] = {{{"--config", shared}, 5},
               {{"--config", shared, "--config", own}, 6},
               {{"--max-rate", "7", "--config", shared, "--config", own}, 7}};
  for (const Case& c : cases) {
    std::vector<const char*> argv{"quickfive-server"};
    for (const std::string& a : c.args) argv.push_back(a.c_str());
    server::ServerSettings settings;
    const server::SettingsResult r = server::ParseSettings(static_cast<int>(argv.size()), argv.data(), settings);
    // An exit status of -1 means the settings were taken and the program may go on.
    EXPECT_EQ(r.exitStatus, -1) << r.message;
    EXPECT_EQ(settings.server.limits.messagesPerSecond, c.rate);
    EXPECT_EQ(settings.server.limits.maxRooms, 9);
    EXPECT_EQ(settings.logLevel, server::LogLevel::Warn);
  }
  fs::remove_all(dir);
}

TEST(ServerSettings, APublicWebSocketAddressIsHostPortOrAWebSocketUrl) {
  const fs::path config = fs::temp_directory_path() / ("qf_ws_" + std::to_string(getpid()) + ".conf");
  std::ofstream(config) << "public-ws-address = wss://rooms.example/7778\n";
  struct Case {
    std::vector<std::string> args;
    std::string error;  // empty: taken
  } cases[] = {
      {{"--public-ws-address", "rooms.example:7778"}, ""},
      {{"--public-ws-address", "wss://rooms.example/7778"}, ""},
      {{"--public-ws-address", "ws://10.0.0.2:7778"}, ""},
      {{"--public-ws-address", "wss://rooms.example"}, ""},
      {{"--public-ws-address", "ws://[::1]:7778/rooms"}, ""},
      {{"--public-ws-address", "wss://[2001:db8::1]/rooms"}, ""},
      {{"--config", config.string()}, ""},
      {{"--public-ws-address", "rooms.example"}, "is not HOST:PORT or a ws:// or wss:// URL"},
      {{"--public-ws-address", "rooms.example:0"}, "is not HOST:PORT"},
      {{"--public-ws-address", "https://rooms.example/7778"}, "is not HOST:PORT"},
      {{"--public-ws-address", "wss://"}, "is not HOST:PORT"},
      {{"--public-ws-address", "wss://:443/x"}, "is not HOST:PORT"},
      {{"--public-ws-address", "wss://rooms.example:99999/"}, "is not HOST:PORT"},
      {{"--public-ws-address", "wss://player@rooms.example/"}, "is not HOST:PORT"},
      {{"--public-ws-address", "wss://rooms.example/#x"}, "is not HOST:PORT"},
      {{"--public-ws-address", "ws://rooms example:1"}, "is not HOST:PORT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    // A public address is refused without --ws, as the end of this test shows, so the cases all
    // start from a command line that has it.
    std::vector<std::string> args{"quickfive-server", "--ws", "127.0.0.1:0", "--directory", "redis://127.0.0.1:1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<const char*> argv;
    // argv holds pointers into the strings of `args`, so it is filled only after the insert above,
    // which may move them.
    for (const std::string& a : args) argv.push_back(a.c_str());
    server::ServerSettings settings;
    const server::SettingsResult r = server::ParseSettings(static_cast<int>(argv.size()), argv.data(), settings);
    if (c.error.empty()) {
      EXPECT_EQ(r.exitStatus, -1) << r.message;
      EXPECT_FALSE(settings.server.publicWsAddress.empty());
    } else {
      EXPECT_EQ(r.exitStatus, 2);
      EXPECT_TRUE(Contains(r.message, c.error)) << r.message;
    }
  }
  // Without a listener of its own there is nothing to tell games about.
  const char* alone[] = {"quickfive-server", "--public-ws-address", "rooms.example:7778"};
  server::ServerSettings settings;
  const server::SettingsResult r = server::ParseSettings(3, alone, settings);
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_TRUE(Contains(r.message, "--public-ws-address needs --ws")) << r.message;
  fs::remove(config);
}

// The log's lines that contain `part`, waiting up to `seconds` for the first.
std::vector<std::string> LinesWith(const ServerProcess& server, const std::string& part, double seconds = 5) {
  std::vector<std::string> lines;
  // The whole log is read again at each try, and the search ends with the first reading that has a
  // match. The result holds all matches in that reading but none logged later, so a test that
  // something is said only once must wait first and then call this again.
  for (int i = 0; i < seconds * 100 && lines.empty(); ++i, std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
    std::istringstream log(server.Log());
    for (std::string line; std::getline(log, line);)
      if (Contains(line, part)) lines.push_back(line);
  }
  return lines;
}

TEST(ServerRedis, ARefusedPasswordIsAnErrorSaidOnceAndALostRedisAWarning) {
  RedisProcess redis(FreeLoopbackPort(), "right");
  const fs::path config = fs::temp_directory_path() / ("qf_password_" + std::to_string(getpid()) + ".conf");
  std::ofstream(config) << "directory-password = wrong\n";
  ServerProcess refused({"--directory", redis.Url(), "--config", config.string()});
  ASSERT_EQ(LinesWith(refused, "refused the password").size(), 1u) << refused.Log();
  // The refused server has had time to try again by now, so a message repeated at each try would
  // show up as more than one line.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // two more tries
  const std::vector<std::string> said = LinesWith(refused, "event=directory");
  ASSERT_EQ(said.size(), 1u) << "said once, not at every try:\n" << refused.Log();
  EXPECT_TRUE(Contains(said[0], "level=error event=directory what=\"directory: " + redis.Url() +
                                    " refused the password (directory-password);"))
      << said[0];
  // The password in the file is the word "wrong" itself, so finding that word anywhere in the log
  // would mean it had been written out.
  EXPECT_FALSE(Contains(refused.Log(), "wrong")) << "the password is never logged";

  std::ofstream(config) << "directory-password = right\n";
  // A second server, as the first was started with the wrong password. Its "directory: on" line
  // has to appear before Redis is stopped, since only a connection that was made can be lost.
  ServerProcess served({"--directory", redis.Url(), "--config", config.string()});
  ASSERT_EQ(LinesWith(served, "directory: on ").size(), 1u) << served.Log();
  redis.Stop();
  const std::vector<std::string> lost = LinesWith(served, "lost Redis");
  ASSERT_EQ(lost.size(), 1u) << served.Log();
  // Redis going away is logged as a warning, while the refused password above is an error.
  EXPECT_TRUE(Contains(lost[0], "level=warning event=directory")) << lost[0];
  fs::remove(config);
}

}  // namespace
}  // namespace qf::test
