/*
 * Renders the server's counters as Prometheus text and answers HTTP requests for them from one
 * background thread. The counters are separate atomics that Render loads one at a time, so a page
 * is not a snapshot of a single moment. Start binds the port and launches the thread; from then on
 * a chain of asynchronous handlers accepts a connection, reads one request, answers it and closes.
 * Those handlers all run on that thread, so the connection count needs no lock. Stop posts the
 * shutdown to the same thread and then joins it.
 */
#include "server/metrics.h"

#include <unistd.h>

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "server/listener.h"

namespace qf::server {

namespace {

// The names become label values, so changing one starts a new series for whoever reads the
// metrics. A new NetDrop needs a case here, or it is rendered as "?".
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

// Builds the page by appending. A call to Metric opens a family, and the Value calls for its
// samples must follow before the next Metric.
class Text {
 public:
  void Metric(const char* name, const char* type, const char* help) {
    out_ += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
  }
  void Value(const std::string& name, uint64_t value) { out_ += name + " " + std::to_string(value) + "\n"; }
  // Six decimals keep whole microseconds: 1234567 of them, divided by 1e6, print as 1.234567.
  void Value(const std::string& name, double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    out_ += name + " " + text + "\n";
  }
  std::string out_;
};

}  // namespace

// The steady clock does not jump when the wall clock is set, so ages worked out from it stay true.
int64_t SteadyMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

uint64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  uint64_t size = 0, resident = 0;
  if (!(statm >> size >> resident)) return 0;
  // statm counts in pages: 2560 resident pages of 4096 bytes make 10485760 bytes.
  return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

void ServerMetrics::ObserveLatency(double seconds) {
  for (std::size_t i = 0; i < kLatencyBuckets.size(); ++i)
    if (seconds <= kLatencyBuckets[i]) latencyBuckets[i].fetch_add(1, std::memory_order_relaxed);
  latencyCount.fetch_add(1, std::memory_order_relaxed);
  latencyMicros.fetch_add(static_cast<uint64_t>(seconds * 1e6), std::memory_order_relaxed);
}

// Stores running totals instead of adding to them, so publishing the same stats twice counts
// nothing twice.
void ServerMetrics::Publish(const RoomStats& stats) {
  creates = stats.creates;
  joins = stats.joins;
  resumes = stats.resumes;
  messagesIn = stats.messagesIn;
  bytesIn = stats.bytesIn;
  for (std::size_t i = 0; i < drops.size(); ++i) drops[i] = stats.drops[i];
}

// The first call switches on the directory section of Render, and nothing here switches it off
// again.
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
  // With a last pass at 10000, the loop counts as serving at 11999 and no longer at 12000. The
  // test for 0 keeps a loop that is not running from passing on a machine whose steady clock has
  // only just started.
  return last != 0 && nowMs - last < 2000;
}

std::string ServerMetrics::Render() const {
  Text t;
  t.Metric("quickfive_peers", "gauge", "Peers connected and taken in.");
  t.Value("quickfive_peers", peers.load());
  t.Metric("quickfive_transport_peers", "gauge", "Peers connected and taken in, by transport.");
  // If peers is read as 4 and wsPeers, a moment later, as 5, the minimum gives 4 and the
  // difference below 0; without it the unsigned subtraction would wrap to a huge number.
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
  // These samples continue the family opened above, so a NetDrop name must not equal a DropKind
  // name, or one series would appear twice.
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
    // %g writes 0.0005 where std::to_string would write 0.000500. The text is part of the series'
    // identity, so it should stay stable.
    std::snprintf(le, sizeof le, "%g", kLatencyBuckets[i]);
    t.Value(std::string("quickfive_relay_latency_seconds_bucket{le=\"") + le + "\"}", latencyBuckets[i].load());
  }
  t.Value("quickfive_relay_latency_seconds_bucket{le=\"+Inf\"}", latencyCount.load());
  // Dividing by a double turns microseconds into seconds and also picks the Value overload that
  // prints decimals.
  t.Value("quickfive_relay_latency_seconds_sum", latencyMicros.load() / 1e6);
  t.Value("quickfive_relay_latency_seconds_count", latencyCount.load());
  t.Metric("quickfive_resident_memory_bytes", "gauge", "The server's resident memory.");
  t.Value("quickfive_resident_memory_bytes", residentBytes.load());
  t.Metric("quickfive_log_lines_dropped_total", "counter", "Log lines dropped because the log could not keep up.");
  t.Value("quickfive_log_lines_dropped_total", logLinesDropped.load());
  if (sharedDirectory) {
    t.Metric("quickfive_directory_redis_up", "gauge", "1 while the shared directory's Redis answers.");
    // The explicit uint64_t is needed: a bool converts equally well to either Value overload, and
    // the call would be ambiguous.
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

// The acceptor is built on the context, so it must be declared after it. Once the thread runs,
// open is touched only by handlers on that thread.
struct MetricsEndpoint::Http {
  boost::asio::io_context context{1};
  boost::asio::ip::tcp::acceptor acceptor{context};
  std::size_t open = 0;  // connections
};

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// A scraper asks at once; a connection that has not asked (or taken its answer) in this long is closed.
constexpr auto kConnectionTime = std::chrono::seconds(2);
// Connections at once; past it a new one is closed without a word.
constexpr std::size_t kMaxConnections = 256;

// Everything one connection needs while its asynchronous calls are under way. The handlers share
// ownership of it, and it goes when the last of them does.
struct Exchange {
  explicit Exchange(tcp::socket socket) : stream(std::move(socket)) {}
  beast::tcp_stream stream;
  beast::flat_buffer buffer{8192};
  http::request<http::empty_body> request;
  http::response<http::string_body> response;
};

}  // namespace

// Only a reference is kept, so the metrics must outlive the endpoint.
MetricsEndpoint::MetricsEndpoint(const ServerMetrics& metrics) : metrics_(metrics), http_(std::make_unique<Http>()) {}

// Destroying a std::thread that is still joinable ends the process, so the thread is joined first.
MetricsEndpoint::~MetricsEndpoint() { Stop(); }

// The target is compared whole, so "/metrics?x=1" gets a 404.
std::string MetricsEndpoint::Answer(const std::string& target, int& status, std::string& type) const {
  type = "text/plain";
  if (target == "/metrics") {
    status = 200;
    type = "text/plain; version=0.0.4";
    return metrics_.Render();
  }
  if (target == "/health") {
    const bool serving = metrics_.Serving(SteadyMillis());
    status = serving ? 200 : 503;
    return serving ? "serving\n" : "not serving\n";
  }
  status = 404;
  return "not found\n";
}

int MetricsEndpoint::Start(const std::string& host, int port, std::string& error, StartError& why) {
  beast::error_code ec;
  tcp::resolver resolver(http_->context);
  const auto found = resolver.resolve(host, std::to_string(port), tcp::resolver::numeric_service, ec);
  tcp::acceptor& a = http_->acceptor;
  if (!ec && !found.empty()) {
    // Only the first address found is used: a name with both an IPv4 and an IPv6 address is served
    // on one of them.
    const tcp::endpoint at = found.begin()->endpoint();
    a.open(at.protocol(), ec);
    // SO_REUSEADDR only, never SO_REUSEPORT: a second server on the port is refused instead of taking
    // every other scrape.
    if (!ec) a.set_option(asio::socket_base::reuse_address(true), ec);
    // Each step runs only if the one before it worked, so ec still holds the first failure when it
    // is reported.
    if (!ec) a.bind(at, ec);
    if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
  }
  if (ec || found.empty()) {
    error = "cannot serve metrics on " + host + ":" + std::to_string(port) + ": " +
            (ec ? ec.message() : "not an address of this machine");
    why = ec == asio::error::address_in_use ? StartError::CannotListen : StartError::BadAddress;
    return 0;
  }
  // Queued before the thread starts, because run() returns at once when the context has no work.
  Accept();
  // Read before the thread exists, so that two threads never use the acceptor at the same time.
  const int bound = a.local_endpoint().port();
  thread_ = std::thread([this] { http_->context.run(); });
  return bound;
}

// Takes one connection and then calls itself again, so at most one accept is pending. Errors other
// than the ones handled first fall through to the next accept.
void MetricsEndpoint::Accept() {
  http_->acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted) return;
    if (ec == asio::error::no_descriptors || ec == boost::system::errc::too_many_files_open_in_system) {
      // Out of descriptors: try again in a moment rather than at once.
      auto pause = std::make_shared<asio::steady_timer>(http_->context, std::chrono::milliseconds(100));
      // The handler holds the timer, whose destruction would cancel the wait. Returning here skips
      // the Accept at the end, which would otherwise start a second chain.
      return pause->async_wait([this, pause](beast::error_code) { Accept(); });
    }
    if (!ec && http_->open < kMaxConnections) {
      auto x = std::make_shared<Exchange>(std::move(socket));
      ++http_->open;
      // Set once and not renewed, so reading the request and writing the answer share the two
      // seconds.
      x->stream.expires_after(kConnectionTime);
      http::async_read(x->stream, x->buffer, x->request, [this, x](beast::error_code read, std::size_t) {
        // Runs once for each exchange, after a failed read or after the write whether or not it
        // worked, and so balances the increment of open.
        const auto done = [this, x](beast::error_code, std::size_t) {
          beast::error_code ignored;
          x->stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
          x->stream.close();
          --http_->open;
        };
        if (read) return done(read, 0);
        int status = 404;
        std::string type;
        const bool get = x->request.method() == http::verb::get;
        x->response.body() = get ? Answer(std::string(x->request.target()), status, type) : "only GET\n";
        x->response.result(get ? status : 405);
        x->response.set(http::field::content_type, get ? type : "text/plain");
        x->response.keep_alive(false);
        // Sets Content-Length from the body, so it has to come after the body is filled in.
        x->response.prepare_payload();
        http::async_write(x->stream, x->response, done);
      });
    }
    Accept();
  });
}

void MetricsEndpoint::Stop() {
  // There is no thread if Start failed or was not called, or if Stop has already run, so calling
  // it again does nothing.
  if (!thread_.joinable()) return;
  // Posted so that the acceptor is closed on the thread that uses it. Stopping the context drops
  // connections still under way without an answer.
  asio::post(http_->context, [this] {
    beast::error_code ignored;
    http_->acceptor.close(ignored);
    http_->context.stop();
  });
  // The handlers use this object, so Stop returns only once none of them can run any more.
  thread_.join();
}

}  // namespace qf::server
