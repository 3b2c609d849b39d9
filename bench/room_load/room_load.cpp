// Load on quickfive-server over loopback: pairs of peers in rooms of two
// exchanging calls at a duel's pace with bursts (latency, server CPU and
// memory), then as fast as they can (throughput). The same load, driven the
// same way, goes through three baselines: bare ENet relays to the partner with
// the server's host settings (one forked from this program, one a C program of
// its own, enet_relay.c), and the floor, a raw UDP relay (same bytes, no
// reliability). The server's peers speak ENet, or WebSocket as a browser does
// (--transport ws: masked frames, one message a frame), and then a bare
// WebSocket relay on Boost.Beast (ws_relay.cpp) is a baseline too. The targets
// take turns in an order rotated on each repeat. With --servers N the peers are
// spread over N server processes behind one Redis the bench starts itself;
// --redis puts one process on Redis. --csv FILE appends every run and each
// median as CSV.
//
//   room_load [--pairs 100,500,1000,2000] [--seconds 5] [--threads 4] [--servers 1] [--redis]
//             [--transport enet|ws] [--repeat 1] [--csv FILE]
#include <enet/enet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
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

constexpr int kServerPeers = 10000;   // each server process's peer limit, its highest
constexpr int kEnetHostPeers = 4000;  // one ENet host's: the ENet relays', and the server's ENet peers'
constexpr int kSpareSlots = 16;       // as the server keeps, to tell one too many why

// ---- the processes measured

struct Process {
  pid_t pid = 0;
  int port = 0;
  int wsPort = 0;  // the room server's WebSocket listener, when it has one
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

int PortAfter(const std::string& text, const std::string& mark) {
  const auto at = text.find(mark);
  return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + mark.size());
}

Process StartRoomServer(const std::string& binary, const std::string& log, const std::string& directory, bool ws) {
  Process p;
  p.pid = fork();
  if (p.pid == 0) {
    if (!freopen(log.c_str(), "w", stderr)) _exit(1);
    const std::string peers = std::to_string(ws ? kServerPeers : kEnetHostPeers);
    std::vector<std::string> args = {binary, "--port", "0", "--max-peers", peers, "--max-peers-per-address", peers,
                                     "--max-rooms", peers, "--max-rate", "1000000",
                                     // Thousands of handshakes on a busy machine can hold a hello back for seconds.
                                     "--hello-timeout-ms", "30000", "--lobby-timeout-ms", "60000",
                                     // The first rooms made wait quietly for the last.
                                     "--room-idle-ms", "120000", "--handshake-timeout-ms", "30000",
                                     "--max-handshakes-per-address", peers, "--apps", "load:2"};
    if (!directory.empty()) args.insert(args.end(), {"--directory", directory});
    if (ws) args.insert(args.end(), {"--ws", "127.0.0.1:0"});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  for (int i = 0; i < 500 && (p.port == 0 || (ws && p.wsPort == 0)); ++i, SleepMs(10)) {
    std::ifstream in(log);
    std::stringstream s;
    s << in.rdbuf();
    p.port = PortAfter(s.str(), "event=listening address=127.0.0.1:");
    p.wsPort = PortAfter(s.str(), "event=listening transport=ws address=127.0.0.1:");
  }
  if (ws && !p.wsPort) p.port = 0;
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
    ENetHost* host = enet_host_create(&address, kEnetHostPeers + kSpareSlots, qf::net::kChannelCount, 0, 0);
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

// A relay that is a program of its own and prints its port first.
Process StartRelayProgram(std::vector<std::string> args) {
  int out[2];
  if (pipe(out) != 0) return {};
  Process p;
  p.pid = fork();
  if (p.pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  char line[16] = {};
  if (read(out[0], line, sizeof line - 1) > 0) p.port = std::atoi(line);
  close(out[0]);
  return p;
}

// The C relay, with as many slots and as large packets as the forked one.
Process StartCRelay() {
  return StartRelayProgram({QF_ENET_RELAY_PATH, std::to_string(kEnetHostPeers + kSpareSlots),
                            std::to_string(qf::net::kMaxLegalMessage * 2)});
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

// One of the kernel's UDP counters for every socket of this network namespace: RcvbufErrors, the datagrams
// dropped on a full receive buffer (a dropped ENet datagram is resent only after ENet's round-trip timeout, a
// latency tail), or InDatagrams.
long UdpCounter(const std::string& name) {
  std::ifstream in("/proc/net/snmp");
  std::vector<std::string> names;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Udp: ", 0) != 0) continue;
    std::istringstream fields(line.substr(5));
    if (names.empty()) {
      for (std::string f; fields >> f;) names.push_back(f);
      continue;
    }
    for (size_t i = 0; fields >> line; ++i)
      if (i < names.size() && names[i] == name) return std::atol(line.c_str());
  }
  return 0;
}

long RssKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// ---- the load

enum Phase { kSetUp, kDuelPace, kFlat, kDone };
enum class Target { kRooms, kEnetRelay, kCRelay, kWsRelay, kUdpRelay };

const char* TargetName(Target t) {
  switch (t) {
    case Target::kRooms:
      return "server";
    case Target::kEnetRelay:
      return "enet relay";
    case Target::kCRelay:
      return "c relay";
    case Target::kWsRelay:
      return "ws relay";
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
  bool ws = false;  // the server's peers speak WebSocket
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
  // On WebSocket: bytes read and not yet whole frames, and bytes its socket has not taken yet.
  std::vector<uint8_t> inbox, outbox;
  bool upgraded = false;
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

// A message from the server to a peer in the room's set-up or its calls, whatever carries it.
template <class Send>
void OnRoomMessage(Shared& shared, LoadPeer& p, const qf::net::Message& m, int phase, std::vector<int64_t>& latencies,
                   Send send) {
  if (std::holds_alternative<qf::net::JoinFailed>(m)) {
    p.asked = false;  // asked again next pass
  } else if (auto* j = std::get_if<qf::net::Joined>(&m)) {
    p.local = j->local;
    p.count = static_cast<int>(j->peers.size());
    if (j->created) ++shared.created;
    if (p.count == 2) ++shared.paired;
  } else if (std::holds_alternative<qf::net::PeerEntered>(m)) {
    if (++p.count == 2) ++shared.paired;
  } else if (auto* c = std::get_if<qf::net::Call>(&m)) {
    OnCall(shared, p, *c, phase, latencies, send);
  }
}

// A welcomed peer makes its room, or once every room is made, joins one.
template <class Send>
void AskForRoom(Shared& shared, LoadPeer& p, int phase, Send send) {
  if (phase != kSetUp || p.asked || !(p.creator || shared.created == shared.pairs)) return;
  p.asked = true;
  send(p.creator ? qf::net::Encode(qf::net::CreateRoom{2, false, true, true})
                 : qf::net::Encode(qf::net::JoinRandom{{}, 2}));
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
      } else {
        OnRoomMessage(shared, p, *d.message, phase, latencies, [&](const Bytes& b) { SendBytes(p.peer, b); });
      }
    }
    const int64_t now = NowNs();
    for (LoadPeer& p : peers) {
      if (!p.welcomed || !p.peer) continue;
      if (rooms) AskForRoom(shared, p, phase, [&](const Bytes& b) { SendBytes(p.peer, b); });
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

// ---- WebSocket, framed as a browser frames it

// One message in one frame, masked with a fresh key as a client must.
void AppendFrame(std::vector<uint8_t>& out, uint8_t opcode, const uint8_t* data, size_t size, std::mt19937& random) {
  out.push_back(static_cast<uint8_t>(0x80 | opcode));
  if (size < 126) {
    out.push_back(static_cast<uint8_t>(0x80 | size));
  } else if (size < 65536) {
    out.insert(out.end(), {uint8_t{0x80 | 126}, static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)});
  } else {
    out.push_back(0x80 | 127);
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(uint64_t{size} >> shift));
  }
  const uint32_t key = static_cast<uint32_t>(random());
  uint8_t mask[4];
  std::memcpy(mask, &key, sizeof mask);
  out.insert(out.end(), mask, mask + 4);
  for (size_t i = 0; i < size; ++i) out.push_back(data[i] ^ mask[i & 3]);
}

struct Frame {
  uint8_t opcode = 0;
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t length = 0;  // with its header
};

// The server's frame (never masked) starting at `from`, once it is all there.
std::optional<Frame> NextFrame(const std::vector<uint8_t>& in, size_t from) {
  const uint8_t* b = in.data() + from;
  const size_t have = in.size() - from;
  if (have < 2) return {};
  size_t header = 2;
  uint64_t size = b[1] & 0x7f;
  if (size == 126) {
    if (have < 4) return {};
    size = (uint64_t{b[2]} << 8) | b[3];
    header = 4;
  } else if (size == 127) {
    if (have < 10) return {};
    size = 0;
    for (int i = 0; i < 8; ++i) size = (size << 8) | b[2 + i];
    header = 10;
  }
  if (have < header + size) return {};
  return Frame{static_cast<uint8_t>(b[0] & 0x0f), b + header, size, header + size};
}

sockaddr_in LoopbackSocket(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  return a;
}

// One thread's share of the peers on WebSocket to the room server, a TCP connection each.
void DriveWs(Shared& shared, int port, int first, int count, std::vector<int64_t>& latencies) {
  const sockaddr_in server = LoopbackSocket(port);
  const bool rooms = shared.target == Target::kRooms;
  const std::string upgrade = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                              "Sec-WebSocket-Key: bG9hZCBwZWVyIGtleSAxMg==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  const int poller = epoll_create1(0);
  std::vector<LoadPeer> peers(static_cast<size_t>(count));
  std::mt19937 random(static_cast<unsigned>(first));
  std::vector<LoadPeer*> behind;  // peers with bytes their socket did not take
  auto flush = [](LoadPeer& p) {
    while (!p.outbox.empty()) {
      const ssize_t sent = send(p.fd, p.outbox.data(), p.outbox.size(), MSG_NOSIGNAL);
      if (sent <= 0) break;
      p.outbox.erase(p.outbox.begin(), p.outbox.begin() + sent);
    }
    return p.outbox.empty();
  };
  auto queue = [&](LoadPeer& p, uint8_t opcode, const uint8_t* data, size_t size) {
    const bool wasEmpty = p.outbox.empty();
    AppendFrame(p.outbox, opcode, data, size, random);
    if (wasEmpty && !flush(p)) behind.push_back(&p);
  };
  auto sendMessage = [&](LoadPeer& p, const Bytes& b) {
    if (p.fd >= 0) queue(p, 0x2, b.data(), b.size());
  };
  auto lose = [&](LoadPeer& p) {
    epoll_ctl(poller, EPOLL_CTL_DEL, p.fd, nullptr);
    close(p.fd);
    p.fd = -1;
    p.lost = true;
    ++shared.lost;
  };
  // Whole frames read: the messages they carry, a pong for each ping; false once the server closes.
  auto take = [&](LoadPeer& p, int phase) {
    size_t at = 0;
    for (std::optional<Frame> f; (f = NextFrame(p.inbox, at)); at += f->length) {
      if (f->opcode == 0x8) return false;
      if (f->opcode == 0x9) queue(p, 0xa, f->data, f->size);
      if (f->opcode != 0x2) continue;
      qf::net::Decoded d = qf::net::Decode(f->data, f->size);
      if (!d.message) continue;
      if (std::holds_alternative<qf::net::Welcome>(*d.message)) {
        if (!std::exchange(p.welcomed, true)) ++shared.welcomed;
      } else {
        OnRoomMessage(shared, p, *d.message, phase, latencies, [&](const Bytes& b) { sendMessage(p, b); });
      }
    }
    p.inbox.erase(p.inbox.begin(), p.inbox.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
  };
  int lastPhase = kSetUp;
  std::vector<epoll_event> ready(256);
  uint8_t buffer[65536];
  for (int started = 0; shared.phase != kDone;) {
    // One connection a pass, as the ENet peers: thousands at once overflow the listener's backlog.
    if (started < count) {
      LoadPeer& p = peers[static_cast<size_t>(started)];
      p.creator = started++ % 2 == 0;
      p.fd = socket(AF_INET, SOCK_STREAM, 0);
      const int one = 1;
      setsockopt(p.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // as a browser sends each message
      if (connect(p.fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
        close(p.fd);
        p.fd = -1;
        p.lost = true;
        ++shared.lost;
        continue;
      }
      fcntl(p.fd, F_SETFL, fcntl(p.fd, F_GETFL) | O_NONBLOCK);
      epoll_event ev{EPOLLIN, {.ptr = &p}};
      epoll_ctl(poller, EPOLL_CTL_ADD, p.fd, &ev);
      p.outbox.assign(upgrade.begin(), upgrade.end());
      if (!flush(p)) behind.push_back(&p);
      ++shared.connects;
    }
    const int phase = shared.phase;
    const int n = epoll_wait(poller, ready.data(), static_cast<int>(ready.size()), 1);
    for (int i = 0; i < n; ++i) {
      LoadPeer& p = *static_cast<LoadPeer*>(ready[static_cast<size_t>(i)].data.ptr);
      bool open = true;
      for (;;) {
        const ssize_t got = recv(p.fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
          open = got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
          break;
        }
        p.inbox.insert(p.inbox.end(), buffer, buffer + got);
      }
      if (open && !p.upgraded) {
        static constexpr char kEnd[] = "\r\n\r\n";
        const auto end = std::search(p.inbox.begin(), p.inbox.end(), kEnd, kEnd + 4);
        if (end == p.inbox.end()) continue;
        static constexpr char kSwitching[] = "HTTP/1.1 101";
        open = end - p.inbox.begin() >= 12 && std::equal(kSwitching, kSwitching + 12, p.inbox.begin());
        p.inbox.erase(p.inbox.begin(), end + 4);
        p.upgraded = true;
        if (!rooms) {
          p.welcomed = true;
          ++shared.welcomed;
        } else {
          sendMessage(p, qf::net::Encode(qf::net::Hello{qf::net::kProtocolVersion, "load", "1", "p"}));
        }
      }
      if (!open || !take(p, phase)) lose(p);
    }
    const int64_t now = NowNs();
    for (LoadPeer& p : peers) {
      if (!p.welcomed || p.fd < 0) continue;
      if (rooms) AskForRoom(shared, p, phase, [&](const Bytes& b) { sendMessage(p, b); });
      PaceCalls(p, phase, lastPhase, now, random, [&](const Bytes& b) { sendMessage(p, b); });
    }
    lastPhase = phase;
    std::erase_if(behind, [&](LoadPeer* p) { return p->fd < 0 || flush(*p); });
  }
  for (LoadPeer& p : peers)
    if (p.fd >= 0) close(p.fd);
  close(poller);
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
  long udpDrops = 0;              // at the duel's pace, machine-wide
  double datagramsPerSecond = 0;  // received over UDP at the duel's pace, machine-wide
  double perPeerKiB = 0;          // resident memory with every pair in its room, less before the first connect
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
  m.udpDrops = static_cast<long>(median(&Run::udpDrops));
  m.datagramsPerSecond = median(&Run::datagramsPerSecond);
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
Run Measure(const std::vector<Process>& servers, Target target, bool ws, int pairs, int threadsEach, double seconds) {
  Run run;
  Shared shared;
  shared.pairs = pairs;
  shared.target = target;
  shared.ws = ws;
  const long idleKiB = RssKiB(servers);
  const int peers = pairs * 2;
  const int threads = threadsEach * static_cast<int>(servers.size());
  std::vector<std::vector<int64_t>> latencies(static_cast<size_t>(threads));
  std::vector<std::thread> pool;
  for (int t = 0, first = 0; t < threads; ++t) {
    // Whole pairs on each thread: a relay pairs the peers of one process among themselves.
    const int count = 2 * (pairs / threads + (t < pairs % threads ? 1 : 0));
    const Process& to = servers[static_cast<size_t>(t / threadsEach)];
    const bool overWs = ws && (target == Target::kRooms || target == Target::kWsRelay);
    pool.emplace_back(target == Target::kUdpRelay ? DriveUdp
                      : overWs                    ? DriveWs
                                                  : DriveEnet,
                      std::ref(shared), overWs && target == Target::kRooms ? to.wsPort : to.port, first, count,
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
  const long drops0 = UdpCounter("RcvbufErrors"), datagrams0 = UdpCounter("InDatagrams");
  shared.phase = kDuelPace;
  SleepMs(static_cast<int>(seconds * 1000));
  run.cpuPerSecond = (CpuSeconds(servers) - cpu0) / seconds;
  run.udpDrops = UdpCounter("RcvbufErrors") - drops0;
  run.datagramsPerSecond = static_cast<double>(UdpCounter("InDatagrams") - datagrams0) / seconds;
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

struct Setup {
  std::string binary = QF_SERVER_PATH;
  int servers = 1;
  bool redis = false;
  bool ws = false;
  int threadsEach = 1;
  double seconds = 5;
};

// One run of one target, its processes started for it and stopped after; none when they did not start.
std::optional<Run> MeasureOnce(const Setup& setup, Target target, int pairs) {
  std::vector<Process> running;
  if (target != Target::kRooms) {
    for (int i = 0; i < setup.servers; ++i)
      running.push_back(target == Target::kEnetRelay ? StartEnetRelay()
                        : target == Target::kCRelay  ? StartCRelay()
                        : target == Target::kWsRelay ? StartRelayProgram({QF_WS_RELAY_PATH})
                                                     : StartUdpRelay());
    const bool up = std::all_of(running.begin(), running.end(), [](const Process& p) { return p.port != 0; });
    if (!up) std::fprintf(stderr, "room_load: the %s did not start\n", TargetName(target));
    const bool ws = target == Target::kWsRelay;
    const Run run = up ? Measure(running, target, ws, pairs, setup.threadsEach, setup.seconds) : Run{};
    StopAll(running);
    return up ? std::optional(run) : std::nullopt;
  }
  Process store;
  if (setup.redis) {
    store = StartRedis();
    if (!store.port) {
      std::fprintf(stderr, "room_load: redis-server did not start (scripts/setup.sh installs it)\n");
      return std::nullopt;
    }
  }
  const std::string directory = setup.redis ? "redis://127.0.0.1:" + std::to_string(store.port) : "";
  std::vector<std::string> logs;
  for (int i = 0; i < setup.servers; ++i) {
    logs.push_back("/tmp/room_load_server_" + std::to_string(getpid()) + "_" + std::to_string(i) + ".log");
    running.push_back(StartRoomServer(setup.binary, logs.back(), directory, setup.ws));
    if (!running.back().port) {
      std::fprintf(stderr, "room_load: %s did not start (see %s)\n", setup.binary.c_str(), logs.back().c_str());
      StopAll(running);
      Stop(store);
      return std::nullopt;
    }
  }
  const Run run = Measure(running, target, setup.ws, pairs, setup.threadsEach, setup.seconds);
  StopAll(running);
  Stop(store);
  if (run.ok)
    for (const std::string& log : logs) std::remove(log.c_str());
  return run;
}

const char* CarrierName(Target target, bool ws) {
  if (target == Target::kUdpRelay) return "udp";
  return (target == Target::kRooms && ws) || target == Target::kWsRelay ? "ws" : "enet";
}

// Every run and each median, a row each: what scripts/bench-charts.py draws.
class CsvOut {
 public:
  explicit CsvOut(const std::string& path) : out_(path, std::ios::app) {
    if (out_ && out_.tellp() == 0)
      out_ << "transport,servers,pairs,target,carrier,run,pace_calls_per_s,p50_ms,p99_ms,cpu_percent,flat_per_s,"
              "joins_per_s,kib_per_peer,moved,udp_drops,datagrams_per_s\n";
  }
  bool ok() const { return static_cast<bool>(out_); }
  void Row(const Setup& setup, int pairs, Target target, const std::string& run, const Run& r) {
    char line[512];
    std::snprintf(line, sizeof line, "%s,%d,%d,%s,%s,%s,%.0f,%.4f,%.4f,%.2f,%.0f,%.0f,%.3f,%d,%ld,%.0f\n",
                  setup.ws ? "ws" : "enet", setup.servers, pairs, TargetName(target), CarrierName(target, setup.ws),
                  run.c_str(), r.paceCallsPerSecond, r.p50Ms, r.p99Ms, r.cpuPerSecond * 100, r.flatPerSecond,
                  r.joinsPerSecond, r.perPeerKiB, r.moved, r.udpDrops, r.datagramsPerSecond);
    out_ << line << std::flush;
  }

 private:
  std::ofstream out_;
};

// The server's CPU over a baseline's, each server run beside the baseline's run of the same turn (a drift in
// the machine's load cancels out), and their median.
void PrintRunByRun(const std::vector<Run>& server, const std::vector<Run>& baseline, Target target) {
  std::vector<double> paired;
  for (size_t r = 0; r < server.size(); ++r) paired.push_back(Ratio(server[r].cpuPerSecond, baseline[r].cpuPerSecond));
  std::printf("%6s server/%s CPU, run by run:", "", TargetName(target));
  for (double ratio : paired) std::printf(" %.2fx", ratio);
  std::sort(paired.begin(), paired.end());
  std::printf("; median %.2fx\n", paired[paired.size() / 2]);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> pairList{100, 500, 1000, 2000};
  Setup setup;
  int threads = 4;
  int repeat = 1;
  bool usage = false;
  std::string csvPath;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    const bool value = i + 1 < argc;
    if (flag == "--redis")
      setup.redis = true;
    else if (flag == "--pairs" && value)
      pairList = ParseList(argv[++i]);
    else if (flag == "--seconds" && value)
      setup.seconds = std::atof(argv[++i]);
    else if (flag == "--threads" && value)
      threads = std::max(1, std::atoi(argv[++i]));
    else if (flag == "--repeat" && value)
      repeat = std::atoi(argv[++i]);
    else if (flag == "--servers" && value)
      setup.servers = std::atoi(argv[++i]);
    else if (flag == "--server" && value)
      setup.binary = argv[++i];
    else if (flag == "--csv" && value)
      csvPath = argv[++i];
    else if (flag == "--transport" && value) {
      const std::string t = argv[++i];
      setup.ws = t == "ws";
      usage = usage || (t != "ws" && t != "enet");
    } else
      usage = true;
  }
  setup.redis = setup.redis || setup.servers > 1;
  setup.threadsEach = std::max(1, threads / std::max(setup.servers, 1));
  bool fits = setup.servers >= 1 && !pairList.empty() && !(setup.ws && setup.servers > 1);
  const int peersEach = setup.ws ? kServerPeers : kEnetHostPeers;
  for (int pairs : pairList) fits = fits && pairs > 0 && 2 * pairs <= setup.servers * peersEach;
  if (usage || !fits || setup.seconds <= 0 || repeat < 1) {
    std::fprintf(stderr,
                 "usage: room_load [--pairs 100,500,1000,2000] [--seconds 5] [--threads 4] [--servers 1] [--redis] "
                 "[--transport enet|ws] [--repeat 1] [--csv FILE] [--server PATH]\n"
                 "  --servers N    N server processes behind one Redis (at most %d ENet peers each), the load "
                 "threads shared among them\n"
                 "  --redis        the Redis directory with one process too, for its join throughput\n"
                 "  --transport    what the server's peers speak; ws (WebSocket, against a bare WebSocket relay "
                 "too) on one process only, up to %d peers (the ENet relays only up to %d)\n"
                 "  --repeat N     each target N times, in an order rotated each time; each figure is the median\n"
                 "  --csv FILE     every run and each median appended to FILE as CSV\n",
                 kEnetHostPeers, kServerPeers, kEnetHostPeers);
    return 2;
  }
  std::optional<CsvOut> csv;
  if (!csvPath.empty() && !csv.emplace(csvPath).ok()) {
    std::fprintf(stderr, "room_load: cannot write %s\n", csvPath.c_str());
    return 1;
  }
  enet_initialize();
  std::printf("%d server process(es), %s directory, %s peers, %d load thread(s) each\n", setup.servers,
              setup.redis ? "Redis" : "in-memory", setup.ws ? "WebSocket" : "ENet", setup.threadsEach);
  std::printf("%6s %-10s %12s %8s %8s %8s %10s %10s %10s %8s %9s %12s\n", "pairs", "target", "pace calls/s", "p50 ms",
              "p99 ms", "CPU %", "flat/s", "joins/s", "KiB/peer", "moved", "UDP drops", "datagrams/s");
  bool ok = true;
  for (int pairs : pairList) {
    // The WebSocket relay is the baseline for the server's WebSocket peers only; the ENet relays hold one host.
    std::vector<Target> targets = {Target::kRooms};
    if (setup.ws) targets.push_back(Target::kWsRelay);
    if (2 * pairs <= setup.servers * kEnetHostPeers)
      targets.insert(targets.end(), {Target::kEnetRelay, Target::kCRelay});
    targets.push_back(Target::kUdpRelay);
    const size_t targetCount = targets.size();
    std::vector<std::vector<Run>> runs(targetCount);  // by target
    for (int r = 0; r < repeat && ok; ++r) {
      // A turn's first target meets the machine as the last one left it: each target takes every place in turn.
      for (size_t k = 0; k < targetCount && ok; ++k) {
        const size_t at = (k + static_cast<size_t>(r)) % targetCount;
        const std::optional<Run> run = MeasureOnce(setup, targets[at], pairs);
        if (!run) return 1;
        runs[at].push_back(*run);
        ok = run->ok;
        if (csv) csv->Row(setup, pairs, targets[at], std::to_string(r + 1), *run);
      }
    }
    if (!ok) break;
    std::vector<Run> median(targetCount);
    for (size_t k = 0; k < targetCount; ++k) {
      median[k] = Median(runs[k]);
      const Run& m = median[k];
      std::printf("%6d %-10s %12.0f %8.3f %8.3f %8.1f %10.0f %10.0f %10.2f %8d %9ld %12.0f\n", pairs,
                  TargetName(targets[k]), m.paceCallsPerSecond, m.p50Ms, m.p99Ms, m.cpuPerSecond * 100, m.flatPerSecond,
                  m.joinsPerSecond, m.perPeerKiB, m.moved, m.udpDrops, m.datagramsPerSecond);
      if (csv) csv->Row(setup, pairs, targets[k], "median", m);
    }
    std::printf("%6s", "");
    for (size_t k = 1; k < targetCount; ++k)
      std::printf(" server/%s: CPU %.2fx p50 %.2fx p99 %.2fx;", TargetName(targets[k]),
                  Ratio(median[0].cpuPerSecond, median[k].cpuPerSecond), Ratio(median[0].p50Ms, median[k].p50Ms),
                  Ratio(median[0].p99Ms, median[k].p99Ms));
    std::printf("\n");
    if (repeat > 1)
      for (size_t k = 1; k < targetCount; ++k)
        if (targets[k] != Target::kUdpRelay) PrintRunByRun(runs[0], runs[k], targets[k]);
    std::fflush(stdout);
  }
  std::printf(
      "CPU %%: every process's CPU at the duel's pace, as the kernel accounts its threads. joins/s: pairs seated per "
      "second once every room is made. KiB/peer: resident memory with every pair in its room, less the memory "
      "before the first connect, per peer. UDP drops: datagrams the kernel dropped on full receive buffers at the "
      "duel's pace, every socket on this machine; datagrams/s: those received, both ways.\n");
  return ok ? 0 : 1;
}
