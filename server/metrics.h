#pragma once
// What an operator watches: counters and gauges that the server's thread
// writes and the metrics endpoint reads, in the Prometheus text format, and
// the endpoint itself (an HTTP server on a thread of its own).
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "server/redis_directory.h"
#include "server/room_server.h"

namespace qf::server {

enum class StartError;  // listener.h, which includes this header

// Why a connection ended or was turned away outside the room rules.
enum class NetDrop : uint8_t { Timeout, Full, AddressLimit, Handshake, Count };
// What a WebSocket peer sent that is not one whole binary message.
enum class WsBadMessage : uint8_t { Text, TooLarge, Broken, Count };

struct ServerMetrics {
  static constexpr std::array<double, 9> kLatencyBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.5};

  std::atomic<uint64_t> peers{0};
  std::atomic<uint64_t> wsPeers{0};  // of `peers`, those on the WebSocket listener
  std::array<std::atomic<uint64_t>, static_cast<std::size_t>(WsBadMessage::Count)> wsBadMessages{};
  std::atomic<uint64_t> roomsListed{0};
  std::atomic<uint64_t> roomsUnlisted{0};
  std::atomic<uint64_t> creates{0};
  std::atomic<uint64_t> joins{0};
  std::atomic<uint64_t> resumes{0};
  std::atomic<uint64_t> messagesIn{0};
  std::atomic<uint64_t> bytesIn{0};
  std::atomic<uint64_t> messagesOut{0};
  std::atomic<uint64_t> bytesOut{0};
  std::array<std::atomic<uint64_t>, static_cast<std::size_t>(DropKind::Count)> drops{};
  std::array<std::atomic<uint64_t>, static_cast<std::size_t>(NetDrop::Count)> netDrops{};
  std::atomic<uint64_t> backlogBytes{0};  // waiting to be sent or acknowledged, all peers
  std::atomic<uint64_t> residentBytes{0};
  std::atomic<uint64_t> logLinesDropped{0};
  // Relay latency: from a message's arrival to the hand-over of what it caused to the network.
  std::array<std::atomic<uint64_t>, kLatencyBuckets.size()> latencyBuckets{};
  std::atomic<uint64_t> latencyCount{0};
  std::atomic<uint64_t> latencyMicros{0};
  // The directory shared with other processes through Redis; rendered only when there is one.
  std::atomic<bool> sharedDirectory{false};
  std::atomic<bool> redisConnected{false};
  std::atomic<uint64_t> redisLost{0};
  std::atomic<uint64_t> redisBack{0};
  std::atomic<uint64_t> claimedHere{0};
  std::atomic<uint64_t> sentElsewhere{0};
  std::atomic<uint64_t> ticketsRedeemed{0};
  std::atomic<uint64_t> ticketsRefused{0};
  std::atomic<uint64_t> seatsLapsed{0};
  std::atomic<uint64_t> deadRoomsDropped{0};
  // Steady-clock milliseconds of the server loop's last pass; 0 before it runs and after it stops.
  std::atomic<int64_t> lastPassMs{0};

  void ObserveLatency(double seconds);
  void Publish(const RoomStats& stats);
  void Publish(const DirectoryCounts& counts, bool connected);
  std::string Render() const;
  // Serving: the loop has passed within the last two seconds.
  bool Serving(int64_t nowMs) const;
};

int64_t SteadyMillis();
// The process's resident memory, from /proc; 0 where it cannot be read.
uint64_t ResidentBytes();

class MetricsEndpoint {
 public:
  explicit MetricsEndpoint(const ServerMetrics& metrics);
  ~MetricsEndpoint();
  MetricsEndpoint(const MetricsEndpoint&) = delete;
  MetricsEndpoint& operator=(const MetricsEndpoint&) = delete;

  // Serves /metrics and /health on `host`:`port` (0: any free port). Returns
  // the port, or 0 with the reason in `error` and its kind in `why`.
  int Start(const std::string& host, int port, std::string& error, StartError& why);
  void Stop();

 private:
  // One thread waits on every connection at once: an idle one holds no worker, and is closed when its
  // time is up.
  struct Http;
  void Accept();
  std::string Answer(const std::string& target, int& status, std::string& type) const;

  const ServerMetrics& metrics_;
  std::unique_ptr<Http> http_;
  std::thread thread_;
};

}  // namespace qf::server
