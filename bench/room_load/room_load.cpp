// Load on quickfive-server over loopback: pairs of peers in rooms of two
// exchanging calls at a duel's pace with bursts (latency, server CPU and
// memory), then as fast as they can (throughput), against a bare ENet echo
// server driven the same way as the baseline.
//
//   room_load [--pairs 100,500,1000,2000] [--seconds 5] [--threads 4]
#include <enet/enet.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/protocol.h"

namespace {

using Clock = std::chrono::steady_clock;
using qf::net::Bytes;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}
void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// ENet as a public server would set it; the echo server uses the same.
void LimitHost(ENetHost* host) {
  host->maximumPacketSize = qf::net::kMaxLegalMessage * 2;
  host->maximumWaitingData = host->maximumPacketSize * 4;
  host->duplicatePeers = ENET_PROTOCOL_MAXIMUM_PEER_ID;  // every load peer comes from 127.0.0.1
}

// ---- the processes measured

struct Process {
  pid_t pid = 0;
  int port = 0;
};

Process StartRoomServer(const std::string& binary, const std::string& log) {
  Process p;
  p.pid = fork();
  if (p.pid == 0) {
    if (!freopen(log.c_str(), "w", stderr)) _exit(1);
    execl(binary.c_str(), binary.c_str(), "--port", "0", "--max-peers", "4000", "--max-peers-per-address", "4000",
          "--max-rooms", "4095", "--max-rate", "1000000",
          // Thousands of handshakes on a busy machine can hold a hello back for seconds.
          "--hello-timeout-ms", "30000", "--lobby-timeout-ms", "60000", "--max-handshakes-per-address", "4000",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  const std::string mark = "event=listening address=127.0.0.1:";
  for (int i = 0; i < 500 && p.port == 0; ++i, SleepMs(10)) {
    std::ifstream in(log);
    std::stringstream s;
    s << in.rdbuf();
    if (auto at = s.str().find(mark); at != std::string::npos) p.port = std::atoi(s.str().c_str() + at + mark.size());
  }
  return p;
}

// A bare ENet echo server: every packet goes straight back to its sender.
Process StartEchoServer() {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  Process p;
  p.pid = fork();
  if (p.pid == 0) {
    enet_initialize();
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = 0;
    ENetHost* host = enet_host_create(&address, 4095, qf::net::kChannelCount, 0, 0);
    if (!host) _exit(1);
    LimitHost(host);
    const int port = host->address.port;
    if (write(pipeFds[1], &port, sizeof port) != sizeof port) _exit(1);
    for (ENetEvent e;;) {
      for (int r = enet_host_service(host, &e, 5); r > 0; r = enet_host_check_events(host, &e)) {
        if (e.type != ENET_EVENT_TYPE_RECEIVE) continue;
        if (enet_peer_send(e.peer, e.channelID, e.packet) != 0) enet_packet_destroy(e.packet);
      }
      enet_host_flush(host);
    }
  }
  if (read(pipeFds[0], &p.port, sizeof p.port) != sizeof p.port) p.port = 0;
  close(pipeFds[0]);
  close(pipeFds[1]);
  return p;
}

void Stop(Process& p) {
  if (!p.pid) return;
  kill(p.pid, SIGTERM);
  waitpid(p.pid, nullptr, 0);
  p.pid = 0;
}

long RssKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// ---- the load

enum Phase { kSetUp, kDuelPace, kFlat, kDone };

struct Shared {
  std::atomic<int> phase{kSetUp};
  std::atomic<int> connects{0};
  std::atomic<int> welcomed{0};
  std::atomic<int> created{0};
  std::atomic<int> paired{0};  // peers that see two in their room
  std::atomic<long> received{0};
  int pairs = 0;
  bool echo = false;  // talk to the echo server: no hello, no rooms
};

constexpr int kWindow = 4;             // calls each peer keeps in flight when flat out
constexpr double kPaceSeconds = 0.25;  // a duel's pace: a call every quarter second
constexpr double kBurstSeconds = 2.0;  // and a burst of ten every two seconds
constexpr int kBurst = 10;

struct LoadPeer {
  ENetPeer* peer = nullptr;
  bool creator = false;
  bool welcomed = false;
  bool asked = false;
  int local = 0;
  int count = 0;
  int64_t nextCall = 0;
  int64_t nextBurst = 0;
  int seq = 0;
};

Bytes CallBytes(int from, int phase, int seq) {
  const int64_t t = NowNs();
  return qf::net::Encode(
      qf::net::Call{7,
                    "PlayerPoint",
                    qf::RpcTarget::All,
                    {phase, seq, static_cast<int32_t>(t >> 32), static_cast<int32_t>(t & 0xffffffff)},
                    from,
                    1});
}

void SendBytes(ENetPeer* peer, const Bytes& b) {
  ENetPacket* packet = enet_packet_create(b.data(), b.size(), ENET_PACKET_FLAG_RELIABLE);
  if (enet_peer_send(peer, qf::net::kReliableChannel, packet) != 0) enet_packet_destroy(packet);
}

// One thread's share of the peers, on one ENet host.
void Drive(Shared& shared, int port, int first, int count, std::vector<int64_t>& latencies) {
  ENetHost* host = enet_host_create(nullptr, static_cast<size_t>(count), qf::net::kChannelCount, 0, 0);
  ENetAddress address{};
  enet_address_set_host_ip(&address, "127.0.0.1");
  address.port = static_cast<enet_uint16>(port);
  std::vector<LoadPeer> peers(static_cast<size_t>(count));
  std::mt19937 random(static_cast<unsigned>(first));
  int lastPhase = kSetUp;
  ENetEvent e;
  for (int started = 0; shared.phase != kDone;) {
    // One handshake a pass: thousands at once overflow loopback's socket buffers.
    for (int n = 0; n < 1 && started < count; ++n, ++started) {
      LoadPeer& p = peers[static_cast<size_t>(started)];
      p.creator = (first + started) % 2 == 0;
      p.peer = enet_host_connect(host, &address, qf::net::kChannelCount, 0);
      p.peer->data = &p;
      enet_peer_timeout(p.peer, 0, 30000, 60000);
    }
    const int phase = shared.phase;
    for (int r = enet_host_service(host, &e, 1); r > 0; r = enet_host_check_events(host, &e)) {
      LoadPeer& p = *static_cast<LoadPeer*>(e.peer->data);
      if (e.type == ENET_EVENT_TYPE_CONNECT) {
        ++shared.connects;
        if (shared.echo) {
          p.welcomed = true;
          ++shared.welcomed;
        } else {
          SendBytes(p.peer, qf::net::Encode(qf::net::Hello{qf::net::kProtocolVersion, "load", "1", "p"}));
        }
      }
      if (e.type != ENET_EVENT_TYPE_RECEIVE) continue;
      qf::net::Decoded d = qf::net::Decode(e.packet->data, e.packet->dataLength);
      enet_packet_destroy(e.packet);
      if (!d.message) continue;
      if (std::holds_alternative<qf::net::Welcome>(*d.message)) {
        p.welcomed = true;
        ++shared.welcomed;
      } else if (auto* j = std::get_if<qf::net::Joined>(&*d.message)) {
        p.local = j->local;
        p.count = static_cast<int>(j->peers.size());
        if (j->created) ++shared.created;
        if (p.count == 2) ++shared.paired;
      } else if (std::holds_alternative<qf::net::PeerEntered>(*d.message)) {
        if (++p.count == 2) ++shared.paired;
      } else if (auto* c = std::get_if<qf::net::Call>(&*d.message)) {
        const auto& a = c->args;
        const int64_t sent =
            (static_cast<int64_t>(std::get<int32_t>(a[2])) << 32) | static_cast<uint32_t>(std::get<int32_t>(a[3]));
        const int callPhase = std::get<int32_t>(a[0]);
        if (callPhase == kDuelPace && phase == kDuelPace) latencies.push_back(NowNs() - sent);
        if (callPhase == kFlat && phase == kFlat) {
          ++shared.received;
          SendBytes(p.peer, shared.echo ? CallBytes(1, kFlat, 0) : CallBytes(p.local, kFlat, ++p.seq));
        }
      }
    }
    const int64_t now = NowNs();
    for (LoadPeer& p : peers) {
      if (!p.welcomed) continue;
      if (phase == kSetUp && !shared.echo && !p.asked && (p.creator || shared.created == shared.pairs)) {
        p.asked = true;
        SendBytes(p.peer, p.creator ? qf::net::Encode(qf::net::CreateRoom{2, false, true, true})
                                    : qf::net::Encode(qf::net::JoinRandom{}));
      }
      if (phase == kDuelPace) {
        if (lastPhase != kDuelPace) {
          p.nextCall = now + static_cast<int64_t>(std::uniform_real_distribution<>(0, kPaceSeconds)(random) * 1e9);
          p.nextBurst = now + static_cast<int64_t>(std::uniform_real_distribution<>(0, kBurstSeconds)(random) * 1e9);
        }
        if (now >= p.nextCall) {
          SendBytes(p.peer, CallBytes(p.local, kDuelPace, ++p.seq));
          p.nextCall += static_cast<int64_t>(kPaceSeconds * 1e9);
        }
        if (now >= p.nextBurst) {
          for (int i = 0; i < kBurst; ++i) SendBytes(p.peer, CallBytes(p.local, kDuelPace, ++p.seq));
          p.nextBurst += static_cast<int64_t>(kBurstSeconds * 1e9);
        }
      }
      if (phase == kFlat && lastPhase != kFlat)
        for (int i = 0; i < kWindow; ++i)
          SendBytes(p.peer, shared.echo ? CallBytes(1, kFlat, 0) : CallBytes(p.local, kFlat, 0));
    }
    lastPhase = phase;
    enet_host_flush(host);
  }
  for (LoadPeer& p : peers)
    if (p.peer) enet_peer_reset(p.peer);
  enet_host_destroy(host);
}

struct Run {
  std::vector<int64_t> latencies;
  double flatPerSecond = 0;
  double paceCallsPerSecond = 0;
  double cpuPerSecond = 0;  // server CPU seconds per second at the duel's pace
  long rssIdleKiB = 0, rssLoadedKiB = 0;
  bool ok = true;
};

Run Measure(Process& server, int pairs, bool echo, int threads, double seconds) {
  Run run;
  Shared shared;
  shared.pairs = pairs;
  shared.echo = echo;
  run.rssIdleKiB = RssKiB(server.pid);
  const int peers = pairs * 2;
  std::vector<std::vector<int64_t>> latencies(static_cast<size_t>(threads));
  std::vector<std::thread> pool;
  for (int t = 0, first = 0; t < threads; ++t) {
    const int count = peers / threads + (t < peers % threads ? 1 : 0);
    pool.emplace_back(Drive, std::ref(shared), server.port, first, count, std::ref(latencies[static_cast<size_t>(t)]));
    first += count;
  }
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  auto ready = [&] { return echo ? shared.welcomed == peers : shared.paired == peers; };
  while (!ready() && Clock::now() < deadline) SleepMs(10);
  if (!ready()) {
    std::fprintf(stderr, "room_load: %d of %d peers got ready (%d connected, %d welcomed, %d rooms made)\n",
                 echo ? shared.welcomed.load() : shared.paired.load(), peers, shared.connects.load(),
                 shared.welcomed.load(), shared.created.load());
    run.ok = false;
  }
  SleepMs(200);
  run.rssLoadedKiB = RssKiB(server.pid);
  if (!echo) {
    const double cpu0 = CpuSeconds(server.pid);
    shared.phase = kDuelPace;
    SleepMs(static_cast<int>(seconds * 1000));
    run.cpuPerSecond = (CpuSeconds(server.pid) - cpu0) / seconds;
  }
  shared.phase = kFlat;
  SleepMs(500);  // the window fills
  const long before = shared.received;
  SleepMs(static_cast<int>(seconds * 1000));
  run.flatPerSecond = static_cast<double>(shared.received - before) / seconds;
  shared.phase = kDone;
  for (std::thread& t : pool) t.join();
  for (auto& l : latencies) run.latencies.insert(run.latencies.end(), l.begin(), l.end());
  std::sort(run.latencies.begin(), run.latencies.end());
  run.paceCallsPerSecond = static_cast<double>(run.latencies.size()) / seconds;
  return run;
}

double Percentile(const std::vector<int64_t>& sorted, double q) {
  if (sorted.empty()) return 0;
  return static_cast<double>(sorted[std::min(sorted.size() - 1, static_cast<size_t>(q * sorted.size()))]) / 1e6;
}

std::vector<int> ParseList(const std::string& text) {
  std::vector<int> out;
  std::stringstream s(text);
  for (std::string item; std::getline(s, item, ',');) out.push_back(std::atoi(item.c_str()));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> pairList{100, 500, 1000, 2000};
  double seconds = 5;
  int threads = 4;
  std::string binary = QF_SERVER_PATH;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--pairs")
      pairList = ParseList(argv[i + 1]);
    else if (flag == "--seconds")
      seconds = std::atof(argv[i + 1]);
    else if (flag == "--threads")
      threads = std::max(1, std::atoi(argv[i + 1]));
    else if (flag == "--server")
      binary = argv[i + 1];
  }
  if (argc % 2 == 0 || pairList.empty() || seconds <= 0) {
    std::fprintf(stderr, "usage: room_load [--pairs 100,500,1000,2000] [--seconds 5] [--threads 4] [--server PATH]\n");
    return 2;
  }
  enet_initialize();
  std::printf("%6s %12s %9s %9s %12s %13s %12s %11s %9s %11s\n", "pairs", "pace calls/s", "median ms", "p99 ms",
              "server CPU %", "CPU us/call", "relay/s", "echo/s", "relay %", "KiB/peer");
  bool ok = true;
  for (int pairs : pairList) {
    const std::string log = "/tmp/room_load_server_" + std::to_string(getpid()) + ".log";
    Process server = StartRoomServer(binary, log);
    if (!server.port) {
      std::fprintf(stderr, "room_load: %s did not start\n", binary.c_str());
      return 1;
    }
    const Run relay = Measure(server, pairs, false, threads, seconds);
    Stop(server);
    if (relay.ok) std::remove(log.c_str());
    Process echoServer = StartEchoServer();
    const Run echo = Measure(echoServer, pairs, true, threads, seconds);
    Stop(echoServer);
    ok = ok && relay.ok && echo.ok;
    const double perPeerKiB = static_cast<double>(relay.rssLoadedKiB - relay.rssIdleKiB) / (2.0 * pairs);
    std::printf("%6d %12.0f %9.3f %9.3f %12.1f %13.2f %12.0f %11.0f %9.1f %11.2f\n", pairs, relay.paceCallsPerSecond,
                Percentile(relay.latencies, 0.5), Percentile(relay.latencies, 0.99), relay.cpuPerSecond * 100,
                relay.paceCallsPerSecond > 0 ? relay.cpuPerSecond / relay.paceCallsPerSecond * 1e6 : 0,
                relay.flatPerSecond, echo.flatPerSecond,
                echo.flatPerSecond > 0 ? relay.flatPerSecond / echo.flatPerSecond * 100 : 0, perPeerKiB);
    std::fflush(stdout);
  }
  std::printf(
      "KiB/peer: the server's resident memory with every pair in its room, less its memory before the first "
      "connect, per connected peer.\n");
  return ok ? 0 : 1;
}
