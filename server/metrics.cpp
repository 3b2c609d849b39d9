#include "server/metrics.h"

#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>

namespace qf::server {

namespace {

const char* NetDropName(NetDrop d) {
  switch (d) {
    case NetDrop::Timeout:
      return "timeout";
    case NetDrop::Full:
      return "server_full";
    case NetDrop::AddressLimit:
      return "address_limit";
    case NetDrop::Handshake:
      return "handshake_timeout";
    case NetDrop::Count:
      break;
  }
  return "?";
}

const char* WsBadMessageName(WsBadMessage m) {
  switch (m) {
    case WsBadMessage::Text:
      return "text";
    case WsBadMessage::TooLarge:
      return "too_large";
    case WsBadMessage::Broken:
      return "broken";
    case WsBadMessage::Count:
      break;
  }
  return "?";
}

class Text {
 public:
  void Metric(const char* name, const char* type, const char* help) {
    out_ += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
  }
  void Value(const std::string& name, uint64_t value) { out_ += name + " " + std::to_string(value) + "\n"; }
  void Value(const std::string& name, double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    out_ += name + " " + text + "\n";
  }
  std::string out_;
};

}  // namespace

int64_t SteadyMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

uint64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  uint64_t size = 0, resident = 0;
  if (!(statm >> size >> resident)) return 0;
  return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

void ServerMetrics::ObserveLatency(double seconds) {
  for (std::size_t i = 0; i < kLatencyBuckets.size(); ++i)
    if (seconds <= kLatencyBuckets[i]) latencyBuckets[i].fetch_add(1, std::memory_order_relaxed);
  latencyCount.fetch_add(1, std::memory_order_relaxed);
  latencyMicros.fetch_add(static_cast<uint64_t>(seconds * 1e6), std::memory_order_relaxed);
}

void ServerMetrics::Publish(const RoomStats& stats) {
  creates = stats.creates;
  joins = stats.joins;
  resumes = stats.resumes;
  messagesIn = stats.messagesIn;
  bytesIn = stats.bytesIn;
  for (std::size_t i = 0; i < drops.size(); ++i) drops[i] = stats.drops[i];
}

void ServerMetrics::Publish(const DirectoryCounts& counts, bool connected) {
  sharedDirectory = true;
  redisConnected = connected;
  redisLost = counts.redisLost;
  redisBack = counts.redisBack;
  claimedHere = counts.claimedHere;
  sentElsewhere = counts.sentElsewhere;
  ticketsRedeemed = counts.ticketsRedeemed;
  ticketsRefused = counts.ticketsRefused;
  seatsLapsed = counts.seatsLapsed;
  deadRoomsDropped = counts.deadRoomsDropped;
}

bool ServerMetrics::Serving(int64_t nowMs) const {
  const int64_t last = lastPassMs.load();
  return last != 0 && nowMs - last < 2000;
}

std::string ServerMetrics::Render() const {
  Text t;
  t.Metric("quickfive_peers", "gauge", "Peers connected and taken in.");
  t.Value("quickfive_peers", peers.load());
  t.Metric("quickfive_transport_peers", "gauge", "Peers connected and taken in, by transport.");
  const uint64_t all = peers.load(), ws = std::min(all, wsPeers.load());  // published together, read apart
  t.Value("quickfive_transport_peers{transport=\"enet\"}", all - ws);
  t.Value("quickfive_transport_peers{transport=\"ws\"}", ws);
  t.Metric("quickfive_rooms", "gauge", "Rooms by state: listed ones take random joins.");
  t.Value("quickfive_rooms{state=\"listed\"}", roomsListed.load());
  t.Value("quickfive_rooms{state=\"unlisted\"}", roomsUnlisted.load());
  t.Metric("quickfive_room_creates_total", "counter", "Rooms made.");
  t.Value("quickfive_room_creates_total", creates.load());
  t.Metric("quickfive_room_joins_total", "counter", "Peers taken into a room they did not make.");
  t.Value("quickfive_room_joins_total", joins.load());
  t.Metric("quickfive_seats_resumed_total", "counter",
           "Seats taken back by their games over a new connection after the old one was lost.");
  t.Value("quickfive_seats_resumed_total", resumes.load());
  t.Metric("quickfive_drops_total", "counter", "Peers dropped or turned away, by reason.");
  for (std::size_t i = 0; i < drops.size(); ++i)
    t.Value(std::string("quickfive_drops_total{reason=\"") + DropKindName(static_cast<DropKind>(i)) + "\"}",
            drops[i].load());
  for (std::size_t i = 0; i < netDrops.size(); ++i)
    t.Value(std::string("quickfive_drops_total{reason=\"") + NetDropName(static_cast<NetDrop>(i)) + "\"}",
            netDrops[i].load());
  t.Metric("quickfive_ws_bad_messages_total", "counter",
           "WebSocket peers dropped for a text message, one over the size limit, or broken framing.");
  for (std::size_t i = 0; i < wsBadMessages.size(); ++i)
    t.Value(
        std::string("quickfive_ws_bad_messages_total{kind=\"") + WsBadMessageName(static_cast<WsBadMessage>(i)) + "\"}",
        wsBadMessages[i].load());
  t.Metric("quickfive_messages_total", "counter", "Messages received from and sent to peers.");
  t.Value("quickfive_messages_total{direction=\"in\"}", messagesIn.load());
  t.Value("quickfive_messages_total{direction=\"out\"}", messagesOut.load());
  t.Metric("quickfive_bytes_total", "counter", "Message bytes received from and sent to peers.");
  t.Value("quickfive_bytes_total{direction=\"in\"}", bytesIn.load());
  t.Value("quickfive_bytes_total{direction=\"out\"}", bytesOut.load());
  t.Metric("quickfive_backlog_bytes", "gauge", "Bytes waiting to be sent to peers or acknowledged by them.");
  t.Value("quickfive_backlog_bytes", backlogBytes.load());
  t.Metric("quickfive_relay_latency_seconds", "histogram",
           "From a message's arrival to the hand-over of what it caused to the network.");
  for (std::size_t i = 0; i < kLatencyBuckets.size(); ++i) {
    char le[32];
    std::snprintf(le, sizeof le, "%g", kLatencyBuckets[i]);
    t.Value(std::string("quickfive_relay_latency_seconds_bucket{le=\"") + le + "\"}", latencyBuckets[i].load());
  }
  t.Value("quickfive_relay_latency_seconds_bucket{le=\"+Inf\"}", latencyCount.load());
  t.Value("quickfive_relay_latency_seconds_sum", latencyMicros.load() / 1e6);
  t.Value("quickfive_relay_latency_seconds_count", latencyCount.load());
  t.Metric("quickfive_resident_memory_bytes", "gauge", "The server's resident memory.");
  t.Value("quickfive_resident_memory_bytes", residentBytes.load());
  t.Metric("quickfive_log_lines_dropped_total", "counter", "Log lines dropped because the log could not keep up.");
  t.Value("quickfive_log_lines_dropped_total", logLinesDropped.load());
  if (sharedDirectory) {
    t.Metric("quickfive_directory_redis_up", "gauge", "1 while the shared directory's Redis answers.");
    t.Value("quickfive_directory_redis_up", uint64_t{redisConnected.load()});
    t.Metric("quickfive_directory_redis_events_total", "counter", "Redis lost, and Redis back.");
    t.Value("quickfive_directory_redis_events_total{event=\"lost\"}", redisLost.load());
    t.Value("quickfive_directory_redis_events_total{event=\"back\"}", redisBack.load());
    t.Metric("quickfive_directory_claims_total", "counter",
             "Random joins that took a listed room: one of this process's, or one elsewhere (the game is moved).");
    t.Value("quickfive_directory_claims_total{room=\"here\"}", claimedHere.load());
    t.Value("quickfive_directory_claims_total{room=\"elsewhere\"}", sentElsewhere.load());
    t.Metric("quickfive_directory_tickets_total", "counter",
             "Seats kept here for games moved from elsewhere, by how they ended.");
    t.Value("quickfive_directory_tickets_total{outcome=\"redeemed\"}", ticketsRedeemed.load());
    t.Value("quickfive_directory_tickets_total{outcome=\"refused\"}", ticketsRefused.load());
    t.Value("quickfive_directory_tickets_total{outcome=\"lapsed\"}", seatsLapsed.load());
    t.Metric("quickfive_directory_dead_rooms_dropped_total", "counter",
             "Listed rooms of processes whose heartbeat had lapsed, dropped by this process's claims.");
    t.Value("quickfive_directory_dead_rooms_dropped_total", deadRoomsDropped.load());
  }
  return t.out_;
}

MetricsEndpoint::MetricsEndpoint(const ServerMetrics& metrics)
    : metrics_(metrics), http_(std::make_unique<httplib::Server>()) {
  http_->Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(metrics_.Render(), "text/plain; version=0.0.4");
  });
  http_->Get("/health", [this](const httplib::Request&, httplib::Response& res) {
    const bool serving = metrics_.Serving(SteadyMillis());
    res.status = serving ? 200 : 503;
    res.set_content(serving ? "serving\n" : "not serving\n", "text/plain");
  });
}

MetricsEndpoint::~MetricsEndpoint() { Stop(); }

int MetricsEndpoint::Start(const std::string& host, int port, std::string& error) {
  const int bound = port == 0 ? http_->bind_to_any_port(host) : (http_->bind_to_port(host, port) ? port : -1);
  if (bound <= 0) {
    error = "cannot serve metrics on " + host + ":" + std::to_string(port);
    return 0;
  }
  thread_ = std::thread([this] { http_->listen_after_bind(); });
  return bound;
}

void MetricsEndpoint::Stop() {
  if (!thread_.joinable()) return;
  http_->stop();
  thread_.join();
}

}  // namespace qf::server
