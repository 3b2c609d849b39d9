// Load on quickfive-server over loopback: pairs of peers in rooms of two
// exchanging calls at a duel's pace with bursts (latency, server CPU and
// memory), then as fast as they can (throughput). The same load, driven the
// same way, goes through two baselines: a bare ENet relay to the partner with
// the server's host settings, and the floor, a raw UDP relay (same bytes, no
// reliability). With --servers N the peers are spread over N server processes
// behind one Redis the bench starts itself; --redis puts one process on Redis.
//
//   room_load [--pairs 100,500,1000,2000] [--seconds 5] [--threads 4] [--servers 1] [--redis]
#include <enet/enet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "net/free_port.h"
#include "net/protocol.h"
#include "process_cpu.h"

namespace {

using Clock = std::chrono::steady_clock;
using qf::net::Bytes;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}
void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// ENet as a public server would set it; the bare relay uses the same.
void LimitHost(ENetHost* host) {
  host->maximumPacketSize = qf::net::kMaxLegalMessage * 2;
  host->maximumWaitingData = host->maximumPacketSize * 4;
  host->duplicatePeers = ENET_PROTOCOL_MAXIMUM_PEER_ID;  // every load peer comes from 127.0.0.1
}

constexpr int kServerPeers = 4000;  // each process's peer limit, the server's highest
constexpr int kSpareSlots = 16;     // as the server keeps, to tell one too many why

// ---- the processes measured

struct Process {
  pid_t pid = 0;
  int port = 0;
};

// A Redis of the bench's own: loopback, no files.
Process StartRedis() {
  Process p;
  p.port = qf::test::FreeLoopbackPort();
  const std::string port = std::to_string(p.port);
  p.pid = fork();
  if (p.pid == 0) {
    execlp("redis-server", "redis-server", "--port", port.c_str(), "--bind", "127.0.0.1", "--save", "", "--appendonly",
           "no", "--loglevel", "warning", "--logfile", "/dev/null", static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 500; ++i, SleepMs(10)) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(p.port));
    const bool up = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    if (up) return p;
  }
  p.port = 0;
  return p;
}

Process StartRoomServer(const std::string& binary, const std::string& log, const std::string& directory) {
  Process p;
  p.pid = fork();
  if (p.pid == 0) {
    if (!freopen(log.c_str(), "w", stderr)) _exit(1);
    const std::string peers = std::to_string(kServerPeers);
    std::vector<std::string> args = {binary, "--port", "0", "--max-peers", peers, "--max-peers-per-address", peers,
                                     "--max-rooms", "4095", "--max-rate", "1000000",
                                     // Thousands of handshakes on a busy machine can hold a hello back for seconds.
                                     "--hello-timeout-ms", "30000", "--lobby-timeout-ms", "60000",
                                     // The first rooms made wait quietly for the last.
                                     "--room-idle-ms", "120000", "--handshake-timeout-ms", "30000",
                                     "--max-handshakes-per-address", peers, "--apps", "load:2"};
    if (!directory.empty()) args.insert(args.end(), {"--directory", directory});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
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

// Runs `serve` in a child process that reports its port first.
template <class Serve>
Process Spawn(Serve serve) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  Process p;
  p.pid = fork();
  if (p.pid == 0) {
    serve([&](int port) {
      if (write(pipeFds[1], &port, sizeof port) != sizeof port) _exit(1);
    });
    _exit(1);
  }
  if (read(pipeFds[0], &p.port, sizeof p.port) != sizeof p.port) p.port = 0;
  close(pipeFds[0]);
  close(pipeFds[1]);
  return p;
}

// A bare ENet relay: peers pair in the order they connect, and every packet
// goes to the partner, on the server's host settings.
Process StartEnetRelay() {
  return Spawn([](auto ready) {
    enet_initialize();
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = 0;
    ENetHost* host = enet_host_create(&address, kServerPeers + kSpareSlots, qf::net::kChannelCount, 0, 0);
    if (!host) _exit(1);
    LimitHost(host);
    ready(host->address.port);
    ENetPeer* waiting = nullptr;
    for (ENetEvent e;;) {
      for (int r = enet_host_service(host, &e, 5); r > 0; r = enet_host_check_events(host, &e)) {
        if (e.type == ENET_EVENT_TYPE_CONNECT) {
          if (waiting) {
            waiting->data = e.peer;
            e.peer->data = waiting;
            waiting = nullptr;
          } else {
            waiting = e.peer;
          }
        }
        if (e.type != ENET_EVENT_TYPE_RECEIVE) continue;
        auto* partner = static_cast<ENetPeer*>(e.peer->data);
        if (!partner || enet_peer_send(partner, e.channelID, e.packet) != 0) enet_packet_destroy(e.packet);
      }
      enet_host_flush(host);
    }
  });
}

constexpr uint8_t kUdpHello = 0xff;  // a lone byte no message starts with

// The floor: datagrams in batches, each to the partner of its sender; a peer
// says hello (one byte, answered) until it is paired.
Process StartUdpRelay() {
  return Spawn([](auto ready) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) _exit(1);
    const int buffer = 8 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    socklen_t size = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    ready(ntohs(a.sin_port));
    auto key = [](const sockaddr_in& s) { return (static_cast<uint64_t>(s.sin_addr.s_addr) << 16) | s.sin_port; };
    std::map<uint64_t, sockaddr_in> partner;
    std::optional<sockaddr_in> waiting;
    constexpr int kBatch = 64;
    static char data[kBatch][2048];
    sockaddr_in from[kBatch], to[kBatch];
    iovec inVec[kBatch], outVec[kBatch];
    mmsghdr in[kBatch], out[kBatch];
    for (;;) {
      for (int i = 0; i < kBatch; ++i) {
        inVec[i] = {data[i], sizeof data[i]};
        in[i] = {};
        in[i].msg_hdr.msg_name = &from[i];
        in[i].msg_hdr.msg_namelen = sizeof from[i];
        in[i].msg_hdr.msg_iov = &inVec[i];
        in[i].msg_hdr.msg_iovlen = 1;
      }
      const int got = recvmmsg(fd, in, kBatch, MSG_WAITFORONE, nullptr);
      int n = 0;
      for (int i = 0; i < got; ++i) {
        const uint64_t k = key(from[i]);
        auto it = partner.find(k);
        const bool hello = in[i].msg_len == 1 && static_cast<uint8_t>(data[i][0]) == kUdpHello;
        if (hello) {
          if (it == partner.end() && (!waiting || key(*waiting) != k)) {
            if (waiting) {
              partner[k] = *waiting;
              partner[key(*waiting)] = from[i];
              waiting.reset();
            } else {
              waiting = from[i];
            }
          }
          to[n] = from[i];  // answered once paired
          if (partner.count(k) == 0) continue;
        } else {
          if (it == partner.end()) continue;
          to[n] = it->second;
        }
        outVec[n] = {data[i], in[i].msg_len};
        out[n] = {};
        out[n].msg_hdr.msg_name = &to[n];
        out[n].msg_hdr.msg_namelen = sizeof to[n];
        out[n].msg_hdr.msg_iov = &outVec[n];
        out[n].msg_hdr.msg_iovlen = 1;
        ++n;
      }
      for (int sent = 0; sent < n;) {
        const int r = sendmmsg(fd, out + sent, static_cast<unsigned>(n - sent), 0);
        if (r <= 0) break;
        sent += r;
      }
    }
  });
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

// ---- the load

enum Phase { kSetUp, kDuelPace, kFlat, kDone };
enum class Target { kRooms, kEnetRelay, kUdpRelay };

const char* TargetName(Target t) {
  switch (t) {
    case Target::kRooms:
      return "server";
    case Target::kEnetRelay:
      return "enet relay";
    case Target::kUdpRelay:
      return "udp relay";
  }
  return "?";
}

struct Shared {
  std::atomic<int> phase{kSetUp};
  std::atomic<int> connects{0};
  std::atomic<int> welcomed{0};
  std::atomic<int> created{0};
  std::atomic<int> paired{0};  // peers that see two in their room
  std::atomic<int> moved{0};
  std::atomic<int> lost{0};      // disconnected or refused before the end
  std::atomic<int> returned{0};  // moved, turned away there, and back where they were
  std::atomic<long> received{0};
  // Set when set-up timed out: each thread then tells what its unready peers were doing.
  std::atomic<bool> report{false};
  int pairs = 0;
  Target target = Target::kRooms;
};

constexpr int kWindow = 4;             // calls each peer keeps in flight when flat out
constexpr double kPaceSeconds = 0.25;  // a duel's pace: a call every quarter second
constexpr double kBurstSeconds = 2.0;  // and a burst of ten every two seconds
constexpr int kBurst = 10;

struct LoadPeer {
  ENetPeer* peer = nullptr;
  int fd = -1;  // the raw UDP relay's peers
  bool creator = false;
  bool welcomed = false;
  bool asked = false;
  std::string ticket;  // a seat kept on the process it was moved to
  int at = 0;          // the port of the process it is on, or on its way to (waiting for a slot)
  int home = 0;        // the one it was moved from, to go back to if the move fails
  bool returning = false;
  bool lost = false;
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

// The calls one peer sends in this pass, the same whatever carries them.
template <class Send>
void PaceCalls(LoadPeer& p, int phase, int lastPhase, int64_t now, std::mt19937& random, Send send) {
  if (phase == kDuelPace) {
    if (lastPhase != kDuelPace) {
      p.nextCall = now + static_cast<int64_t>(std::uniform_real_distribution<>(0, kPaceSeconds)(random) * 1e9);
      p.nextBurst = now + static_cast<int64_t>(std::uniform_real_distribution<>(0, kBurstSeconds)(random) * 1e9);
    }
    if (now >= p.nextCall) {
      send(CallBytes(p.local, kDuelPace, ++p.seq));
      p.nextCall += static_cast<int64_t>(kPaceSeconds * 1e9);
    }
    if (now >= p.nextBurst) {
      for (int i = 0; i < kBurst; ++i) send(CallBytes(p.local, kDuelPace, ++p.seq));
      p.nextBurst += static_cast<int64_t>(kBurstSeconds * 1e9);
    }
  }
  if (phase == kFlat && lastPhase != kFlat)
    for (int i = 0; i < kWindow; ++i) send(CallBytes(p.local, kFlat, 0));
}

// A call from the partner: its latency at the duel's pace, an answer when flat out.
template <class Send>
void OnCall(Shared& shared, LoadPeer& p, const qf::net::Call& c, int phase, std::vector<int64_t>& latencies,
            Send send) {
  const auto& a = c.args;
  const int64_t sent =
      (static_cast<int64_t>(std::get<int32_t>(a[2])) << 32) | static_cast<uint32_t>(std::get<int32_t>(a[3]));
  const int callPhase = std::get<int32_t>(a[0]);
  if (callPhase == kDuelPace && phase == kDuelPace) latencies.push_back(NowNs() - sent);
  if (callPhase == kFlat && phase == kFlat) {
    ++shared.received;
    send(CallBytes(p.local, kFlat, ++p.seq));
  }
}

ENetAddress Loopback(int port) {
  ENetAddress address{};
  enet_address_set_host_ip(&address, "127.0.0.1");
  address.port = static_cast<enet_uint16>(port);
  return address;
}

// One thread's share of the peers, on one ENet host: to the room server or the bare relay.
void DriveEnet(Shared& shared, int port, int first, int count, std::vector<int64_t>& latencies) {
  // Room for the peers that move to another process, while their old slot is let go.
  const auto slots =
      static_cast<size_t>(std::min(static_cast<int>(ENET_PROTOCOL_MAXIMUM_PEER_ID), count + count / 2 + 8));
  ENetHost* host = enet_host_create(nullptr, slots, qf::net::kChannelCount, 0, 0);
  const bool rooms = shared.target == Target::kRooms;
  std::vector<LoadPeer> peers(static_cast<size_t>(count));
  std::mt19937 random(static_cast<unsigned>(first));
  // Moved peers whose old slot is not let go yet, when the host has no other free: ENet caps a host's slots.
  std::deque<LoadPeer*> waiting;
  auto connect = [&](LoadPeer& p, int to) {
    p.at = to;
    const ENetAddress address = Loopback(to);
    p.peer = enet_host_connect(host, &address, qf::net::kChannelCount, 0);
    if (!p.peer) {
      waiting.push_back(&p);
      return;
    }
    p.peer->data = &p;
    enet_peer_timeout(p.peer, 0, 30000, 60000);
  };
  auto hello = [](LoadPeer& p) {
    SendBytes(p.peer, qf::net::Encode(qf::net::Hello{qf::net::kProtocolVersion, "load", "1", "p"}));
  };
  int lastPhase = kSetUp;
  ENetEvent e;
  for (int started = 0; shared.phase != kDone;) {
    // One handshake a pass: thousands at once overflow loopback's socket buffers.
    if (started < count) {
      LoadPeer& p = peers[static_cast<size_t>(started)];
      p.creator = started % 2 == 0;
      connect(p, port);
      ++started;
    }
    for (std::size_t n = waiting.size(); n > 0; --n) {
      LoadPeer& p = *waiting.front();
      waiting.pop_front();
      connect(p, p.at);
    }
    const int phase = shared.phase;
    for (int r = enet_host_service(host, &e, 1); r > 0; r = enet_host_check_events(host, &e)) {
      if (!e.peer->data) {
        if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
        continue;
      }
      LoadPeer& p = *static_cast<LoadPeer*>(e.peer->data);
      if (e.type == ENET_EVENT_TYPE_DISCONNECT) {
        if (!p.ticket.empty()) {
          // Turned away where it was sent (that process full for a moment): back, to join anew, as a game does.
          p.ticket.clear();
          p.returning = true;
          ++shared.returned;
          connect(p, p.home);
          continue;
        }
        p.lost = true;
        ++shared.lost;
        continue;
      }
      if (e.type == ENET_EVENT_TYPE_CONNECT) {
        if (!p.ticket.empty() || p.returning) {
          hello(p);
          continue;
        }
        ++shared.connects;
        if (rooms) {
          hello(p);
        } else {
          p.welcomed = true;
          ++shared.welcomed;
        }
      }
      if (e.type != ENET_EVENT_TYPE_RECEIVE) continue;
      qf::net::Decoded d = qf::net::Decode(e.packet->data, e.packet->dataLength);
      enet_packet_destroy(e.packet);
      if (!d.message) continue;
      if (std::holds_alternative<qf::net::Welcome>(*d.message)) {
        if (std::exchange(p.returning, false)) {
          p.asked = false;
          continue;
        }
        if (!p.ticket.empty()) {
          SendBytes(p.peer, qf::net::Encode(qf::net::JoinRandom{std::exchange(p.ticket, {}), 2}));
          continue;
        }
        p.welcomed = true;
        ++shared.welcomed;
      } else if (auto* m = std::get_if<qf::net::Move>(&*d.message)) {
        // To the process that holds the room, with the ticket for its seat.
        const int to = std::atoi(m->address.c_str() + m->address.rfind(':') + 1);
        // A goodbye the server hears, so that its slot is free at once, not at a timeout.
        e.peer->data = nullptr;
        enet_peer_disconnect(e.peer, 0);
        p.ticket = m->ticket;
        p.home = p.at;
        ++shared.moved;
        connect(p, to);
      } else if (std::holds_alternative<qf::net::JoinFailed>(*d.message)) {
        p.asked = false;  // asked again next pass
      } else if (auto* j = std::get_if<qf::net::Joined>(&*d.message)) {
        p.local = j->local;
        p.count = static_cast<int>(j->peers.size());
        if (j->created) ++shared.created;
        if (p.count == 2) ++shared.paired;
      } else if (std::holds_alternative<qf::net::PeerEntered>(*d.message)) {
        if (++p.count == 2) ++shared.paired;
      } else if (auto* c = std::get_if<qf::net::Call>(&*d.message)) {
        OnCall(shared, p, *c, phase, latencies, [&](const Bytes& b) { SendBytes(p.peer, b); });
      }
    }
    const int64_t now = NowNs();
    for (LoadPeer& p : peers) {
      if (!p.welcomed || !p.peer) continue;
      if (phase == kSetUp && rooms && !p.asked && (p.creator || shared.created == shared.pairs)) {
        p.asked = true;
        SendBytes(p.peer, p.creator ? qf::net::Encode(qf::net::CreateRoom{2, false, true, true})
                                    : qf::net::Encode(qf::net::JoinRandom{{}, 2}));
      }
      PaceCalls(p, phase, lastPhase, now, random, [&](const Bytes& b) { SendBytes(p.peer, b); });
    }
    lastPhase = phase;
    enet_host_flush(host);
  }
  if (shared.report && rooms) {
    int told = 0;
    for (const LoadPeer& p : peers) {
      if (p.count == 2 || ++told > 8) continue;
      std::fprintf(stderr, "room_load:   peer %d: %s, on %d (from %d), %s%s%s%s%s in a room of %d, ENet state %d\n",
                   first + static_cast<int>(&p - peers.data()), p.creator ? "maker" : "joiner", p.at, p.home,
                   p.welcomed ? "welcomed" : "not welcomed", p.asked ? ", asked" : "",
                   p.ticket.empty() ? "" : ", holds a ticket", p.returning ? ", returning" : "",
                   p.lost ? ", disconnected" : "", p.count, p.peer ? static_cast<int>(p.peer->state) : -1);
    }
  }
  for (LoadPeer& p : peers)
    if (p.peer) enet_peer_reset(p.peer);
  enet_host_destroy(host);
}

// The same share of peers on raw UDP, a socket each, for the floor.
void DriveUdp(Shared& shared, int port, int first, int count, std::vector<int64_t>& latencies) {
  sockaddr_in relay{};
  relay.sin_family = AF_INET;
  relay.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  relay.sin_port = htons(static_cast<uint16_t>(port));
  const int poller = epoll_create1(0);
  std::vector<LoadPeer> peers(static_cast<size_t>(count));
  std::mt19937 random(static_cast<unsigned>(first));
  auto send = [&](LoadPeer& p, const void* data, size_t size) {
    sendto(p.fd, data, size, 0, reinterpret_cast<const sockaddr*>(&relay), sizeof relay);
  };
  int lastPhase = kSetUp;
  int64_t nextHello = 0;
  int started = 0;
  std::vector<epoll_event> ready(256);
  char buffer[2048];
  while (shared.phase != kDone) {
    if (started < count) {
      LoadPeer& p = peers[static_cast<size_t>(started++)];
      p.fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
      epoll_event ev{EPOLLIN, {.ptr = &p}};
      epoll_ctl(poller, EPOLL_CTL_ADD, p.fd, &ev);
      ++shared.connects;
    }
    const int phase = shared.phase;
    const int n = epoll_wait(poller, ready.data(), static_cast<int>(ready.size()), 1);
    for (int i = 0; i < n; ++i) {
      LoadPeer& p = *static_cast<LoadPeer*>(ready[static_cast<size_t>(i)].data.ptr);
      for (ssize_t got; (got = recv(p.fd, buffer, sizeof buffer, 0)) > 0;) {
        if (got == 1 && static_cast<uint8_t>(buffer[0]) == kUdpHello) {
          if (!std::exchange(p.welcomed, true)) ++shared.welcomed;
          continue;
        }
        qf::net::Decoded d = qf::net::Decode(reinterpret_cast<const uint8_t*>(buffer), static_cast<size_t>(got));
        if (!d.message) continue;
        if (auto* c = std::get_if<qf::net::Call>(&*d.message))
          OnCall(shared, p, *c, phase, latencies, [&](const Bytes& b) { send(p, b.data(), b.size()); });
      }
    }
    const int64_t now = NowNs();
    const bool helloDue = now >= nextHello;
    if (helloDue) nextHello = now + 100'000'000;
    for (int k = 0; k < started; ++k) {
      LoadPeer& p = peers[static_cast<size_t>(k)];
      if (!p.welcomed) {
        if (helloDue) send(p, &kUdpHello, 1);
        continue;
      }
      PaceCalls(p, phase, lastPhase, now, random, [&](const Bytes& b) { send(p, b.data(), b.size()); });
    }
    lastPhase = phase;
  }
  for (LoadPeer& p : peers)
    if (p.fd >= 0) close(p.fd);
  close(poller);
}

struct Run {
  double p50Ms = 0, p99Ms = 0;  // relay latency at the duel's pace
  double flatPerSecond = 0;
  double paceCallsPerSecond = 0;
  double cpuPerSecond = 0;  // CPU seconds per second of every process, at the duel's pace
  double joinsPerSecond = 0;
  int moved = 0;
  double perPeerKiB = 0;  // resident memory with every pair in its room, less before the first connect
  bool ok = true;
};

// Each figure's median over repeated runs of one target: a loaded machine's slow moments are not one run's.
Run Median(std::vector<Run> runs) {
  Run m;
  auto median = [&](auto field) {
    std::vector<double> v;
    for (const Run& r : runs) v.push_back(static_cast<double>(r.*field));
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  m.p50Ms = median(&Run::p50Ms);
  m.p99Ms = median(&Run::p99Ms);
  m.flatPerSecond = median(&Run::flatPerSecond);
  m.paceCallsPerSecond = median(&Run::paceCallsPerSecond);
  m.cpuPerSecond = median(&Run::cpuPerSecond);
  m.joinsPerSecond = median(&Run::joinsPerSecond);
  m.moved = static_cast<int>(median(&Run::moved));
  m.perPeerKiB = median(&Run::perPeerKiB);
  return m;
}

double CpuSeconds(const std::vector<Process>& ps) {
  double sum = 0;
  for (const Process& p : ps) sum += qf::bench::CpuSeconds(p.pid);
  return sum;
}

long RssKiB(const std::vector<Process>& ps) {
  long sum = 0;
  for (const Process& p : ps) sum += RssKiB(p.pid);
  return sum;
}

double Percentile(const std::vector<int64_t>& sorted, double q) {
  if (sorted.empty()) return 0;
  return static_cast<double>(sorted[std::min(sorted.size() - 1, static_cast<size_t>(q * sorted.size()))]) / 1e6;
}

// `pairs` pairs over the processes, `threadsEach` load threads on each.
Run Measure(const std::vector<Process>& servers, Target target, int pairs, int threadsEach, double seconds) {
  Run run;
  Shared shared;
  shared.pairs = pairs;
  shared.target = target;
  const long idleKiB = RssKiB(servers);
  const int peers = pairs * 2;
  const int threads = threadsEach * static_cast<int>(servers.size());
  std::vector<std::vector<int64_t>> latencies(static_cast<size_t>(threads));
  std::vector<std::thread> pool;
  for (int t = 0, first = 0; t < threads; ++t) {
    // Whole pairs on each thread: a relay pairs the peers of one process among themselves.
    const int count = 2 * (pairs / threads + (t < pairs % threads ? 1 : 0));
    const int port = servers[static_cast<size_t>(t / threadsEach)].port;
    pool.emplace_back(target == Target::kUdpRelay ? DriveUdp : DriveEnet, std::ref(shared), port, first, count,
                      std::ref(latencies[static_cast<size_t>(t)]));
    first += count;
  }
  const auto deadline = Clock::now() + std::chrono::seconds(90);
  const bool rooms = target == Target::kRooms;
  while (rooms && shared.created < pairs && Clock::now() < deadline) SleepMs(1);
  const auto joinsFrom = Clock::now();
  auto ready = [&] { return rooms ? shared.paired == peers : shared.welcomed == peers; };
  while (!ready() && Clock::now() < deadline) SleepMs(1);
  if (rooms && ready()) run.joinsPerSecond = pairs / std::chrono::duration<double>(Clock::now() - joinsFrom).count();
  if (!ready()) {
    std::fprintf(stderr,
                 "room_load: %s: %d of %d peers got ready (%d connected, %d welcomed, %d rooms made, %d moved, "
                 "%d turned away and back, %d disconnected)\n",
                 TargetName(target), rooms ? shared.paired.load() : shared.welcomed.load(), peers,
                 shared.connects.load(), shared.welcomed.load(), shared.created.load(), shared.moved.load(),
                 shared.returned.load(), shared.lost.load());
    run.ok = false;
    shared.report = true;
    shared.phase = kDone;
    for (std::thread& t : pool) t.join();
    return run;
  }
  SleepMs(200);
  run.perPeerKiB = static_cast<double>(RssKiB(servers) - idleKiB) / peers;
  const double cpu0 = CpuSeconds(servers);
  shared.phase = kDuelPace;
  SleepMs(static_cast<int>(seconds * 1000));
  run.cpuPerSecond = (CpuSeconds(servers) - cpu0) / seconds;
  shared.phase = kFlat;
  SleepMs(500);  // the window fills
  const long before = shared.received;
  SleepMs(static_cast<int>(seconds * 1000));
  run.flatPerSecond = static_cast<double>(shared.received - before) / seconds;
  shared.phase = kDone;
  for (std::thread& t : pool) t.join();
  std::vector<int64_t> all;
  for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  run.p50Ms = Percentile(all, 0.5);
  run.p99Ms = Percentile(all, 0.99);
  run.paceCallsPerSecond = static_cast<double>(all.size()) / seconds;
  run.moved = shared.moved;
  return run;
}

std::vector<int> ParseList(const std::string& text) {
  std::vector<int> out;
  std::stringstream s(text);
  for (std::string item; std::getline(s, item, ',');) out.push_back(std::atoi(item.c_str()));
  return out;
}

double Ratio(double a, double b) { return b > 0 ? a / b : 0; }

void StopAll(std::vector<Process>& ps) {
  for (Process& p : ps) Stop(p);
  ps.clear();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> pairList{100, 500, 1000, 2000};
  double seconds = 5;
  int threads = 4;
  int servers = 1;
  int repeat = 1;
  bool redis = false;
  bool usage = false;
  std::string binary = QF_SERVER_PATH;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    const bool value = i + 1 < argc;
    if (flag == "--redis")
      redis = true;
    else if (flag == "--pairs" && value)
      pairList = ParseList(argv[++i]);
    else if (flag == "--seconds" && value)
      seconds = std::atof(argv[++i]);
    else if (flag == "--threads" && value)
      threads = std::max(1, std::atoi(argv[++i]));
    else if (flag == "--repeat" && value)
      repeat = std::atoi(argv[++i]);
    else if (flag == "--servers" && value)
      servers = std::atoi(argv[++i]);
    else if (flag == "--server" && value)
      binary = argv[++i];
    else
      usage = true;
  }
  redis = redis || servers > 1;
  const int threadsEach = std::max(1, threads / std::max(servers, 1));
  bool fits = servers >= 1 && !pairList.empty();
  for (int pairs : pairList) fits = fits && pairs > 0 && 2 * pairs <= servers * kServerPeers;
  if (usage || !fits || seconds <= 0 || repeat < 1) {
    std::fprintf(stderr,
                 "usage: room_load [--pairs 100,500,1000,2000] [--seconds 5] [--threads 4] [--servers 1] [--redis] "
                 "[--repeat 1] [--server PATH]\n"
                 "  --servers N  N server processes behind one Redis (at most %d peers each), the load threads "
                 "shared among them\n"
                 "  --redis      the Redis directory with one process too, for its join throughput\n"
                 "  --repeat N   each target N times in turn; each figure is the median of its N runs\n",
                 kServerPeers);
    return 2;
  }
  enet_initialize();
  std::printf("%d server process(es), %s directory, %d load thread(s) each\n", servers, redis ? "Redis" : "in-memory",
              threadsEach);
  std::printf("%6s %-10s %12s %8s %8s %8s %10s %10s %10s %8s\n", "pairs", "target", "pace calls/s", "p50 ms", "p99 ms",
              "CPU %", "flat/s", "joins/s", "KiB/peer", "moved");
  bool ok = true;
  for (int pairs : pairList) {
    std::vector<Run> runs[3];  // by target, each measured `repeat` times, in turn
    for (int r = 0; r < repeat && ok; ++r) {
      Process store;
      if (redis) {
        store = StartRedis();
        if (!store.port) {
          std::fprintf(stderr, "room_load: redis-server did not start (scripts/setup.sh installs it)\n");
          return 1;
        }
      }
      const std::string directory = redis ? "redis://127.0.0.1:" + std::to_string(store.port) : "";
      std::vector<Process> running;
      std::vector<std::string> logs;
      for (int i = 0; i < servers; ++i) {
        logs.push_back("/tmp/room_load_server_" + std::to_string(getpid()) + "_" + std::to_string(i) + ".log");
        running.push_back(StartRoomServer(binary, logs.back(), directory));
        if (!running.back().port) {
          std::fprintf(stderr, "room_load: %s did not start (see %s)\n", binary.c_str(), logs.back().c_str());
          StopAll(running);
          Stop(store);
          return 1;
        }
      }
      runs[0].push_back(Measure(running, Target::kRooms, pairs, threadsEach, seconds));
      StopAll(running);
      Stop(store);
      if (runs[0].back().ok)
        for (const std::string& log : logs) std::remove(log.c_str());
      for (int i = 0; i < servers; ++i) running.push_back(StartEnetRelay());
      runs[1].push_back(Measure(running, Target::kEnetRelay, pairs, threadsEach, seconds));
      StopAll(running);
      for (int i = 0; i < servers; ++i) running.push_back(StartUdpRelay());
      runs[2].push_back(Measure(running, Target::kUdpRelay, pairs, threadsEach, seconds));
      StopAll(running);
      for (const auto& target : runs) ok = ok && target.back().ok;
    }
    if (!ok) break;
    const Run server = Median(runs[0]), enetRelay = Median(runs[1]), udpRelay = Median(runs[2]);
    for (auto [target, run] : {std::pair{Target::kRooms, &server}, std::pair{Target::kEnetRelay, &enetRelay},
                               std::pair{Target::kUdpRelay, &udpRelay}}) {
      std::printf("%6d %-10s %12.0f %8.3f %8.3f %8.1f %10.0f %10.0f %10.2f %8d\n", pairs, TargetName(target),
                  run->paceCallsPerSecond, run->p50Ms, run->p99Ms, run->cpuPerSecond * 100, run->flatPerSecond,
                  run->joinsPerSecond, run->perPeerKiB, run->moved);
    }
    std::printf(
        "%6s server/enet relay: CPU %.2fx p50 %.2fx p99 %.2fx; server/udp relay: CPU %.2fx p50 %.2fx p99 "
        "%.2fx\n",
        "", Ratio(server.cpuPerSecond, enetRelay.cpuPerSecond), Ratio(server.p50Ms, enetRelay.p50Ms),
        Ratio(server.p99Ms, enetRelay.p99Ms), Ratio(server.cpuPerSecond, udpRelay.cpuPerSecond),
        Ratio(server.p50Ms, udpRelay.p50Ms), Ratio(server.p99Ms, udpRelay.p99Ms));
    if (repeat > 1) {
      // Each server run beside the relay run that followed it: a drift in the machine's load cancels out.
      std::vector<double> paired;
      for (int r = 0; r < repeat; ++r)
        paired.push_back(
            Ratio(runs[0][static_cast<size_t>(r)].cpuPerSecond, runs[1][static_cast<size_t>(r)].cpuPerSecond));
      std::printf("%6s server/enet relay CPU, run by run:", "");
      for (double ratio : paired) std::printf(" %.2fx", ratio);
      std::sort(paired.begin(), paired.end());
      std::printf("; median %.2fx\n", paired[paired.size() / 2]);
    }
    std::fflush(stdout);
  }
  std::printf(
      "CPU %%: every process's CPU at the duel's pace. joins/s: pairs seated per second once every room is made. "
      "KiB/peer: resident memory with every pair in its room, less the memory before the first connect, per peer.\n");
  return ok ? 0 : 1;
}
