// quickfive-server under slow readers, over loopback: one peer sends 90 calls a
// second of about 4 KB into a room of 16 whose other peers, but one, take in
// and acknowledge once a second; a slow peer that is dropped connects again.
// Prints the server's resident memory over time, what became of the sender,
// and the relay latency seen by the one peer that keeps up.
//
//   slow_readers [--seconds 50] [--server PATH]
#include <enet/enet.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/protocol.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace net = qf::net;

// Seconds on the steady clock, which never steps back. Its starting point is arbitrary, so only
// differences mean anything; the sender's stamps are read back in this same process.
double Now() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

// Looks up the VmRSS line, whose figure Linux gives in kB; atol skips the padding after the six
// characters of the label. Returns 0 if the process or the line is gone.
long RssKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

struct Server {
  pid_t pid = 0;
  int port = 0;
};

// Reads the port from the log, in the line format of this server or of one before it.
Server Start(const std::string& binary, const std::string& log) {
  Server s;
  s.pid = fork();
  if (s.pid == 0) {
    // The child leaves by _exit on failure, so it does not flush stdio buffers copied from the
    // parent or run its exit handlers.
    if (!freopen(log.c_str(), "w", stderr)) _exit(1);
    execl(binary.c_str(), binary.c_str(), "--port", "0", "--max-peers-per-address", "64", "--apps", "quickfive:16",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // Polls up to 500 times, 10 ms apart, so about 5 s, rereading the whole log each time. If
  // neither mark appears the port stays 0, which main takes as a failed start.
  for (int i = 0; i < 500 && s.port == 0; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    for (const char* mark : {"event=listening address=127.0.0.1:", "listening on 127.0.0.1:"})
      if (auto at = text.str().find(mark); at != std::string::npos)
        s.port = std::atoi(text.str().c_str() + at + std::string(mark).size());
  }
  return s;
}

// One client and its own ENet host. Connect resets `inRoom` and `closed` but keeps `refusal`, so
// the reason for a drop can still be printed at the end.
struct Peer {
  std::string name;
  bool slow = false;
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
  bool inRoom = false;
  int local = 0;
  double nextService = 0;
  // 0 means no retry is pending.
  double retryAt = 0;
  std::string refusal;
  bool closed = false;
  int connections = 0;
};

void Send(Peer& p, const net::Message& m) {
  const net::Bytes b = net::Encode(m);
  ENetPacket* packet = enet_packet_create(b.data(), b.size(), ENET_PACKET_FLAG_RELIABLE);
  // ENet owns the packet once it is queued; when queuing fails it is still ours to free.
  if (enet_peer_send(p.peer, net::kReliableChannel, packet) != 0) enet_packet_destroy(packet);
}

// Only starts the connection: the handshake runs in Service, from the connect event through Hello,
// Welcome and the room request to Joined. Any earlier host is destroyed first, and its connection
// state with it.
void Connect(Peer& p, int port) {
  if (p.host) enet_host_destroy(p.host);
  p.host = enet_host_create(nullptr, 1, net::kChannelCount, 0, 0);
  ENetAddress address{};
  enet_address_set_host_ip(&address, "127.0.0.1");
  address.port = static_cast<enet_uint16>(port);
  p.peer = enet_host_connect(p.host, &address, net::kChannelCount, 0);
  p.inRoom = false;
  p.closed = false;
  ++p.connections;
}

// Takes in what arrived; `onCall` sees every relayed call.
template <class F>
void Service(Peer& p, bool creator, double now, F&& onCall) {
  ENetEvent e;
  // A timeout of 0 never waits, so one thread can serve all the peers in turn; the loop ends when
  // no event is left.
  while (enet_host_service(p.host, &e, 0) > 0) {
    if (e.type == ENET_EVENT_TYPE_CONNECT) Send(p, net::Hello{net::kProtocolVersion, "quickfive", "1", p.name});
    if (e.type == ENET_EVENT_TYPE_DISCONNECT) p.closed = true;
    if (e.type != ENET_EVENT_TYPE_RECEIVE) continue;
    net::Decoded d = net::Decode(e.packet->data, e.packet->dataLength);
    // A received packet belongs to the receiver. Freeing it here, before the check below, covers
    // messages that do not decode too.
    enet_packet_destroy(e.packet);
    if (!d.message) continue;
    if (std::holds_alternative<net::Welcome>(*d.message)) {
      if (creator)
        Send(p, net::CreateRoom{16});
      else
        Send(p, net::JoinRandom{{}, 16});
    } else if (const auto* j = std::get_if<net::Joined>(&*d.message)) {
      p.inRoom = true;
      p.local = j->local;
    } else if (std::holds_alternative<net::JoinFailed>(*d.message)) {
      p.retryAt = now + 0.1;
    } else if (const auto* r = std::get_if<net::Refused>(&*d.message)) {
      p.refusal = r->reason;
    } else if (const auto* c = std::get_if<net::Call>(&*d.message)) {
      onCall(*c);
    }
  }
  if (p.retryAt > 0 && now >= p.retryAt && !p.inRoom) {
    p.retryAt = 0;
    Send(p, net::JoinRandom{{}, 16});
  }
  // Sends what was queued above now; a slow peer would otherwise hold it until its next turn, a
  // second later.
  enet_host_flush(p.host);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 50;
  std::string binary = QF_SERVER_PATH;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--seconds")
      seconds = std::atof(argv[i + 1]);
    else if (flag == "--server")
      binary = argv[i + 1];
  }
  if (enet_initialize() != 0) return 1;
  // Set before Start, as an ignored signal stays ignored across fork and exec, so the server
  // inherits it.
  signal(SIGPIPE, SIG_IGN);
  const std::string log = "/tmp/qf_slow_readers_" + std::to_string(getpid()) + ".log";
  Server server = Start(binary, log);
  if (server.port == 0) {
    std::fprintf(stderr, "slow_readers: the server did not start\n");
    return 1;
  }

  std::vector<Peer> peers(16);
  for (std::size_t i = 0; i < peers.size(); ++i) {
    peers[i].name = i == 0 ? "Sender" : i == 1 ? "Reader" : "Slow" + std::to_string(i);
    peers[i].slow = i >= 2;
  }
  Peer& sender = peers[0];
  Peer& reader = peers[1];
  // Set up: everyone in the room, taking in at full speed.
  Connect(sender, server.port);
  // The sender creates the room before the others connect, so that their random join has one to
  // find.
  for (double until = Now() + 10; !sender.inRoom && Now() < until;) Service(sender, true, Now(), [](auto&) {});
  for (std::size_t i = 1; i < peers.size(); ++i) Connect(peers[i], server.port);
  // Waits at most 10 s for everyone to join, then measures with whoever is in. The sender is
  // served as well, to keep its connection going.
  for (double until = Now() + 10; Now() < until;) {
    bool all = true;
    for (std::size_t i = 1; i < peers.size(); ++i) {
      Service(peers[i], false, Now(), [](auto&) {});
      all = all && peers[i].inRoom;
    }
    Service(sender, true, Now(), [](auto&) {});
    if (all) break;
  }

  const std::string filler(250, 'x');
  std::vector<double> latencies;
  const double start = Now();
  double nextSample = start, senderDroppedAt = -1;
  long calls = 0, peakKiB = 0;
  std::printf("%8s %10s %12s %14s\n", "t (s)", "RSS (MB)", "slow drops", "reader max ms");
  double windowMax = 0;
  for (double now = Now(); now - start < seconds; now = Now()) {
    // 90 calls a second, each of one timestamp and 15 texts of 250 bytes.
    for (; sender.inRoom && !sender.closed && calls < (now - start) * 90; ++calls) {
      // A pass sends every call due by now: 0.5 s in, the count is brought up to 45. Calls sent in
      // one pass share one timestamp.
      qf::RpcArgs args(1, std::to_string(now));
      args.insert(args.end(), 15, filler);
      Send(sender, net::Call{7, "Blob", qf::RpcTarget::All, args, sender.local, 1});
    }
    Service(sender, true, now, [](auto&) {});
    // Keeps the first time the drop is seen. The sender is never reconnected, so its calls end
    // there.
    if (sender.closed && senderDroppedAt < 0) senderDroppedAt = now - start;
    Service(reader, false, now, [&](const net::Call& c) {
      // The first argument is the sender's stamp. Both times are the `now` of a pass, so a call
      // that arrives in the pass that sent it counts as 0.
      const double sentAt = std::atof(std::get<std::string>(c.args[0]).c_str());
      latencies.push_back(now - sentAt);
      windowMax = std::max(windowMax, now - sentAt);
    });
    for (std::size_t i = 2; i < peers.size(); ++i) {
      Peer& p = peers[i];
      if (p.closed) Connect(p, server.port);  // dropped: it comes back, and is slow again
      // Connect clears `inRoom`, so a returning peer is served on every pass until it has joined,
      // and only then once a second.
      const bool settingUp = !p.inRoom;
      if (!settingUp && now < p.nextService) continue;
      Service(p, false, now, [](auto&) {});
      if (!settingUp) p.nextService = now + 1.0;
    }
    if (now >= nextSample) {
      int reconnects = 0;
      // The first connection is not a drop, hence the minus one; the sum runs over the whole test,
      // not just since the last row.
      for (std::size_t i = 2; i < peers.size(); ++i) reconnects += peers[i].connections - 1;
      const long kib = RssKiB(server.pid);
      // The peak is that of the samples, one every 5 s, not of the moments between them.
      peakKiB = std::max(peakKiB, kib);
      std::printf("%8.0f %10.1f %12d %14.0f\n", now - start, kib / 1024.0, reconnects, windowMax * 1000);
      std::fflush(stdout);
      windowMax = 0;
      nextSample += 5;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  // The percentiles index into this order: with 4500 latencies, p50 reads index 2249 and p99 index
  // 4454.
  std::sort(latencies.begin(), latencies.end());
  auto pct = [&](double q) {
    return latencies.empty() ? 0 : latencies[static_cast<std::size_t>(q * (latencies.size() - 1))];
  };
  std::printf("calls sent %ld, heard by the reader %zu; reader latency p50 %.1f ms, p99 %.1f ms, max %.1f ms\n", calls,
              latencies.size(), pct(0.5) * 1000, pct(0.99) * 1000, pct(1.0) * 1000);
  std::printf("server RSS peak %.1f MB\n", peakKiB / 1024.0);
  if (senderDroppedAt >= 0)
    std::printf("the sender was dropped at %.1f s: %s\n", senderDroppedAt, sender.refusal.c_str());
  else
    std::printf("the sender stayed connected\n");
  for (Peer& p : peers)
    if (p.host) enet_host_destroy(p.host);
  kill(server.pid, SIGTERM);
  // Waits for the server to end before its log is removed.
  waitpid(server.pid, nullptr, 0);
  std::remove(log.c_str());
  return 0;
}
