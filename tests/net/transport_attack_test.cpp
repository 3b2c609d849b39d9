// quickfive-server's transports under attack: one hostile connection, or many,
// costs its own drop and nothing of the games beside it.
#include <arpa/inet.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "net/free_port.h"
#include "net/metrics_client.h"
#include "net/server_fixture.h"
#include "net/ws_frames.h"
#include "platform/ws/ws_room.h"

namespace qf::test {
namespace {

// The server's CPU time in seconds so far, from /proc.
double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;  // from the state to cmajflt
  double user = 0, system = 0;
  fields >> user >> system;
  return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Where the many connections come from: bound to an address of their own, their ports never stand in
// the way of a server that another test starts on 127.0.0.1 meanwhile.
constexpr const char* kCrowd = "127.0.2.1";

class TransportAttack : public ServerFixture {
 protected:
  void StartWs(std::vector<std::string> args = {}) {
    metricsPort_ = FreeLoopbackPort();
    args.insert(args.end(), {"--ws", "127.0.0.1:0", "--metrics", "127.0.0.1:" + std::to_string(metricsPort_)});
    StartServer(args);
    const std::string ws = server_->WsAddress();
    wsPort_ = std::stoi(ws.substr(ws.rfind(':') + 1));
  }
  // Two games in one room, one on each transport, calling each other.
  void SeatBystanders() {
    ann_ = &InRoom("Ann", true);
    bob_ = clients_.emplace_back(std::make_unique<Client>("Bob", NewWsRoomClient())).get();
    Connected(*bob_, {"127.0.0.1:" + std::to_string(wsPort_), "quickfive-tests", "1"});
    ASSERT_TRUE((*bob_)->JoinRandomRoom());
    ASSERT_TRUE(Pump([&] { return (*bob_)->InRoom() && (*ann_)->PlayerCount() == 2; }));
  }
  // The slowest of `calls` calls each way between the bystanders, in seconds (a large figure when one
  // is lost), pumped for at least `seconds`.
  double SlowestCall(int calls, double seconds = 0) {
    double slowest = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls || Since(start) < seconds; ++i) {
      for (auto [from, to] : {std::pair{ann_, bob_}, std::pair{bob_, ann_}}) {
        const std::string line = RoomRecorder::CallLine(7, "Tap", {int32_t{i}}, (*from)->LocalNumber());
        const auto sent = std::chrono::steady_clock::now();
        if (!(*from)->Rpc(7, "Tap", RpcTarget::All, {int32_t{i}})) return 99;
        if (!Pump([&] { return std::find(to->rec.log.begin(), to->rec.log.end(), line) != to->rec.log.end(); }, 3))
          return 99;
        slowest = std::max(slowest, Since(sent));
      }
      Pump([] { return false; }, 0.02);
    }
    return slowest;
  }
  double Metric(const std::string& name) { return Sample(Get(metricsPort_, "/metrics").body, name); }

  int metricsPort_ = 0;
  int wsPort_ = 0;
  Client* ann_ = nullptr;
  Client* bob_ = nullptr;
};

// One connection streams frames that are not whole messages: it is dropped for its rate at once, and the
// games beside it, on both transports, go on as before.
TEST_F(TransportAttack, AFrameFloodIsDroppedForItsRateAndTheOthersGoOn) {
  struct Case {
    const char* what;
    std::string opening;  // sent once
    std::string chunk;    // then again and again
  } cases[] = {
      {"pings", "",
       [] {
         std::string c;
         for (int i = 0; i < 64; ++i) c += Frame(op::kPing, std::string(125, 'p'));
         return c;
       }()},
      {"fragments that never end a message", Frame(op::kBinary, "\x90", false),
       [] {
         std::string c;
         for (int i = 0; i < 512; ++i) c += Frame(op::kContinuation, "", false);
         return c;
       }()},
  };
  StartWs({"--hello-timeout-ms", "60000"});
  SeatBystanders();
  const double before = SlowestCall(10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double drops = Metric("quickfive_drops_total{reason=\"rate\"}");
    FrameSocket flooder(wsPort_);
    ASSERT_TRUE(flooder.upgraded());
    ASSERT_TRUE(flooder.Send(c.opening));
    std::atomic<uint64_t> sent{0};
    const double cpuBefore = CpuSeconds(server_->pid());
    const auto start = std::chrono::steady_clock::now();
    std::thread flood([&] { sent = flooder.Flood(c.chunk, 3); });
    const double during = SlowestCall(10, 0.5);
    flood.join();
    const double flooded = Since(start);
    const double cpu = (CpuSeconds(server_->pid()) - cpuBefore) / flooded;
    std::printf(
        "[ figures ] %s: %.1f MB sent in %.2f s; slowest call %.1f ms before, %.1f ms during; server CPU %.0f %%\n",
        c.what, sent / 1e6, flooded, before * 1e3, during * 1e3, cpu * 100);
    // Cut off long before the flood's own end (it stops when the server no longer takes its bytes, or at 3 s).
    EXPECT_LT(flooded, 2.5) << "the flooder was never dropped";
    EXPECT_LT(during, 0.25) << "a call between the others waited for the flood";
    EXPECT_TRUE((*ann_)->InRoom() && (*bob_)->InRoom());
    EXPECT_TRUE(Pump([&] { return Metric("quickfive_drops_total{reason=\"rate\"}") == drops + 1; }));
  }
  EXPECT_EQ(Occurrences(server_->Log(), "kind=rate reason=\"sent more than 100 messages a second\""), 2)
      << server_->Log();
}

// Silent connections past the open-file limit: the units ask for a limit far above the peers a process
// takes; a process that reaches its own stops taking connections for a moment, says so once, and goes on
// serving the games it has.
TEST_F(TransportAttack, AtTheOpenFileLimitTheServerPausesAcceptingAndServesItsGames) {
  for (const char* unit : {"quickfive-server.service", "quickfive-server@.service"}) {
    const std::string text = ServerProcess::ReadAll(std::string(QF_SOURCE_DIR) + "/packaging/" + unit);
    const auto at = text.find("\nLimitNOFILE=");
    ASSERT_NE(at, std::string::npos) << unit;
    EXPECT_GE(std::stol(text.substr(at + 13)), 65536) << unit;
  }
  StartWs({"--handshake-timeout-ms", "60000", "--max-handshakes-per-address", "1000"});
  SeatBystanders();
  const rlimit limit{512, 512};
  ASSERT_EQ(prlimit(server_->pid(), RLIMIT_NOFILE, &limit, nullptr), 0) << strerror(errno);
  std::vector<int> silent;
  for (int i = 0; i < 600; ++i) silent.push_back(ConnectTcp(wsPort_, kCrowd, false));
  ASSERT_TRUE(Pump([&] { return Contains(server_->Log(), "event=accept_paused"); })) << server_->Log();
  const double cpuBefore = CpuSeconds(server_->pid());
  const auto start = std::chrono::steady_clock::now();
  const double slowest = SlowestCall(10, 1);
  const double cpu = (CpuSeconds(server_->pid()) - cpuBefore) / Since(start);
  std::printf("[ figures ] at the open-file limit: slowest call %.1f ms, server CPU %.0f %%\n", slowest * 1e3,
              cpu * 100);
  EXPECT_LT(slowest, 0.25);
  EXPECT_LT(cpu, 0.5) << "the loop spins on the connections it cannot take";
  EXPECT_EQ(Occurrences(server_->Log(), "event=accept_paused"), 1) << server_->Log();
  // Once descriptors are free again, new games come in.
  for (int fd : silent) close(fd);
  Client& cy = *clients_.emplace_back(std::make_unique<Client>("Cy", NewWsRoomClient()));
  Connected(cy, {"127.0.0.1:" + std::to_string(wsPort_), "quickfive-tests", "1"});
  EXPECT_EQ(Get(metricsPort_, "/health").status, 200) << server_->Log();
}

// Idle connections to the metrics port: a health check still has its answer at once, and they are closed
// soon.
TEST_F(TransportAttack, IdleConnectionsToTheMetricsPortLeaveHealthAnswering) {
  StartWs();
  ASSERT_TRUE(Pump([&] { return Get(metricsPort_, "/health").status == 200; }));  // its loop has begun
  std::vector<int> idle;
  for (int i = 0; i < 64; ++i) {
    idle.push_back(ConnectTcp(metricsPort_, kCrowd));
    ASSERT_GE(idle.back(), 0);
  }
  const auto start = std::chrono::steady_clock::now();
  const Http health = Get(metricsPort_, "/health");
  const double answered = Since(start);
  EXPECT_EQ(health.status, 200);
  EXPECT_LT(answered, 0.5);
  EXPECT_GT(Sample(Get(metricsPort_, "/metrics").body, "quickfive_peers"), -1);
  EXPECT_EQ(Get(metricsPort_, "/nothing").status, 404);
  // Each idle one is closed by the server within a few seconds.
  const auto closed = [](int fd) {
    pollfd p{fd, POLLIN, 0};
    char byte;
    return poll(&p, 1, 0) == 1 && read(fd, &byte, 1) <= 0;
  };
  EXPECT_TRUE(Pump([&] { return std::all_of(idle.begin(), idle.end(), closed); }, 4));
  for (int fd : idle) close(fd);
}

// No sequence of frames stops the server, in any build: a debug build checks Beast's own assertions. The
// named sequences once did or come near; the rest are drawn at random from a fixed seed.
TEST_F(TransportAttack, NoSequenceOfFramesStopsTheServer) {
  StartWs();
  SeatBystanders();
  const net::Bytes helloBytes = net::Encode(net::Hello{net::kProtocolVersion, "quickfive-tests", "1", "Eve"});
  const std::string hello(helloBytes.begin(), helloBytes.end());
  std::vector<std::pair<std::string, std::string>> sequences = {
      {"text, hello, hello without FIN, empty continuation, ping", Frame(op::kText, "hi") + Frame(op::kBinary, hello) +
                                                                       Frame(op::kBinary, hello, false) +
                                                                       Frame(op::kContinuation) + Frame(op::kPing)},
      {"the same, the continuation without FIN", Frame(op::kText, "hi") + Frame(op::kBinary, hello) +
                                                     Frame(op::kBinary, hello, false) +
                                                     Frame(op::kContinuation, "", false) + Frame(op::kPing)},
      {"hello, a fragment, a close",
       Frame(op::kBinary, hello) + Frame(op::kBinary, "\x90", false) + Frame(op::kClose, "\x03\xe8")},
      {"a continuation with nothing before it", Frame(op::kContinuation, hello)},
      {"a ping over 125 bytes", Frame(op::kPing, std::string(126, 'p'))},
      {"a ping without FIN", Frame(op::kPing, "p", false)},
      {"a fragment, then a new message", Frame(op::kBinary, hello, false) + Frame(op::kBinary, hello)},
  };
  std::mt19937 random(27);
  const uint8_t opcodes[] = {op::kContinuation, op::kText, op::kBinary, op::kClose, op::kPing, op::kPong, 3};
  const std::string payloads[] = {"", hello, "\x90", "x", std::string(126, 'y'), std::string(300, '\xc1')};
  for (int i = 0; i < 300; ++i) {
    std::string bytes;
    for (int n = 1 + static_cast<int>(random() % 8); n > 0; --n)
      bytes +=
          Frame(opcodes[random() % std::size(opcodes)], payloads[random() % std::size(payloads)], random() % 3 != 0);
    sequences.push_back({"drawn " + std::to_string(i), bytes});
  }
  std::vector<std::unique_ptr<FrameSocket>> open;
  int from = 0;
  for (const auto& [what, bytes] : sequences) {
    SCOPED_TRACE(what);
    const std::string address = "127.0.1." + std::to_string(1 + from++ % 200);
    auto& s = *open.emplace_back(std::make_unique<FrameSocket>(wsPort_, address.c_str()));
    ASSERT_TRUE(s.upgraded()) << server_->Log();
    s.Send(bytes);
    Pump([] { return false; }, 0.004);
    if (open.size() > 16) open.erase(open.begin());
  }
  open.clear();
  EXPECT_LT(SlowestCall(3), 0.25);
  EXPECT_TRUE((*ann_)->InRoom() && (*bob_)->InRoom());
  EXPECT_FALSE(Contains(server_->Log(), "Assertion")) << server_->Log();
}

}  // namespace
}  // namespace qf::test
