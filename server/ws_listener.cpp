#include "server/ws_listener.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <limits>

#include "server/paced_stream.h"

namespace qf::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct WsListener::Io {
  std::size_t connections = 0;  // sockets open, the upgrades' among them; outlives the handlers that hold them
  asio::io_context context{1};
  tcp::acceptor acceptor{context};
  asio::steady_timer acceptPause{context};  // out of descriptors: accepting waits on it
  // The other socket the loop waits on, watched for readability only; never closed here.
  std::unique_ptr<asio::posix::stream_descriptor> other;
  int otherFd = -1;
  bool otherArmed = false;
};

struct WsListener::Connection {
  Connection(tcp::socket socket, std::size_t& count, const uint64_t& pass, std::size_t budget)
      : ws(std::move(socket), pass, budget), connections(count) {
    ++connections;
  }
  ~Connection() { --connections; }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  websocket::stream<PacedStream> ws;
  beast::flat_buffer buffer;
  http::request<http::empty_body> request;  // the upgrade's
  uint32_t host = 0;                        // the game's IPv4 address; behind the proxy, as the proxy says
  std::string address;
  bool viaProxy = false;
  const char* refusal = nullptr;  // why it is turned away once upgraded, before the rules see it
  SessionId id = 0;
  std::deque<std::shared_ptr<const net::Bytes>> queue;  // the front is being written
  std::size_t queued = 0;                               // bytes in `queue`
  // Bytes the socket may still hold for the peer: as the kernel last said, and all written since. Only
  // more than it can be; the kernel is asked again only when this would pass the backlog limit.
  std::size_t inSocketAtMost = 0;
  bool closeAfter = false;  // a close frame follows the queue
  bool closing = false;     // the close frame is on its way, or the socket is shut
  bool ended = false;
  std::size_t& connections;
};

namespace {

// What one connection may read in one pass of the loop, in read limits (each twice the largest message);
// a read under way may pass it by one piece.
constexpr std::size_t kReadsPerPass = 2;
// What is read into at once, for a message.
constexpr std::size_t kReadChunk = 4096;
// Bytes a peer may still send once its connection is being closed: what was on its way, and its close frame.
constexpr std::size_t kAfterClose = 4096;
// How long accepting waits when the process is out of file descriptors.
constexpr auto kAcceptPause = std::chrono::milliseconds(100);
// One line about running out of descriptors in this long, however often it happens.
constexpr double kAcceptLogSeconds = 60;
// Descriptors kept for the rest of the process (the metrics' connections, the log, Redis) when
// connections come faster than they go.
constexpr std::size_t kSpareDescriptors = 160;

std::size_t OpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return std::numeric_limits<std::size_t>::max();
  return static_cast<std::size_t>(limit.rlim_cur);
}

// Bytes the kernel holds for the peer: not yet sent, or sent and not acknowledged.
std::size_t Unacknowledged(tcp::socket& socket) {
  int bytes = 0;
  if (ioctl(socket.native_handle(), SIOCOUTQ, &bytes) != 0 || bytes < 0) return 0;
  return static_cast<std::size_t>(bytes);
}

// Said to a game the proxy did not name: counted as the proxy, it would use up everyone's limits.
constexpr const char* kRefusedUnknownAddress = "The server cannot tell where this connection comes from.";

// The key the limits per address count a game under, from the proxy's X-Real-IP: an IPv4
// address as it is; an IPv6 one by its /64 (what one subscriber is given), folded into
// 240.0.0.0/4, which no IPv4 game comes from. Nothing for a header that names no one address.
struct ProxiedGame {
  uint32_t host;     // network order
  std::string text;  // as the log shows it
};
std::optional<ProxiedGame> ProxiedHost(const std::string& header) {
  beast::error_code bad;
  const asio::ip::address real = asio::ip::make_address(header, bad);
  if (bad) return std::nullopt;
  if (real.is_v4()) return ProxiedGame{htonl(real.to_v4().to_uint()), real.to_string()};
  const asio::ip::address_v6 v6 = real.to_v6();
  if (v6.is_v4_mapped()) {
    const asio::ip::address_v4 v4 = asio::ip::make_address_v4(asio::ip::v4_mapped, v6);
    return ProxiedGame{htonl(v4.to_uint()), v4.to_string()};
  }
  const auto bytes = v6.to_bytes();
  uint32_t hash = 2166136261u;  // FNV-1a over the first 8 bytes
  for (int i = 0; i < 8; ++i) hash = (hash ^ bytes[i]) * 16777619u;
  return ProxiedGame{htonl(0xF0000000u | (hash & 0x0FFFFFFFu)), v6.to_string()};
}

}  // namespace

WsListener::WsListener(ListenerEvents& events, ServerMetrics& metrics)
    : io_(std::make_unique<Io>()), events_(events), metrics_(metrics) {}

WsListener::~WsListener() {
  closingAll_ = true;
  beast::error_code ignored;
  io_->acceptor.close(ignored);
  io_->acceptPause.cancel();
  for (auto& [id, c] : sessions_) beast::get_lowest_layer(c->ws).socket().close(ignored);
  sessions_.clear();
  for (auto& weak : held_)
    if (auto c = weak.lock()) {
      beast::get_lowest_layer(c->ws).socket().close(ignored);
      c->ws.next_layer().Abandon();
    }
  held_.clear();
  if (io_->other) io_->other->release();
  io_->other.reset();
  // The handlers that are left hold the connections: they run, see the sockets shut, and let go.
  io_->context.restart();
  io_->context.poll();
}

StartError WsListener::Start(const std::string& host, uint16_t port, std::string& error) {
  beast::error_code ec;
  const asio::ip::address_v4 address = asio::ip::make_address_v4(host, ec);
  if (ec) {
    error = "--ws \"" + host + "\" is not an IPv4 address";
    return StartError::BadAddress;
  }
  const tcp::endpoint at(address, port);
  tcp::acceptor& a = io_->acceptor;
  a.open(at.protocol(), ec);
  if (!ec) a.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) a.bind(at, ec);
  if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
  if (!ec) {
    Accept();
    port_ = a.local_endpoint().port();
    return StartError::None;
  }
  error = "cannot listen for WebSocket on " + host + ":" + std::to_string(port) + ": " + ec.message();
  const bool badAddress = ec == boost::system::errc::address_not_available || ec == asio::error::access_denied;
  return badAddress ? StartError::BadAddress : StartError::CannotListen;
}

void WsListener::Accept() {
  if (io_->connections + kSpareDescriptors >= OpenFileLimit()) return PauseAccepting("the open-file limit is near");
  io_->acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || closingAll_) return;
    if (ec == asio::error::no_descriptors || ec == boost::system::errc::too_many_files_open_in_system)
      return PauseAccepting(ec.message());
    if (!ec)
      OnAccepted(
          std::make_shared<Connection>(std::move(socket), io_->connections, pass_, limits_.readLimit * kReadsPerPass));
    Accept();
  });
}

void WsListener::PauseAccepting(const std::string& why) {
  // The connection waits in the kernel's queue; taking it now would fail again at once.
  ++acceptPauses_;
  const double now = SteadySeconds();
  if (acceptPauseLoggedAt_ == 0 || now - acceptPauseLoggedAt_ >= kAcceptLogSeconds) {
    acceptPauseLoggedAt_ = now;
    events_.Log(LogLevel::Warn,
                LogLine("accept_paused").Add("transport", "ws").Add("reason", why).Add("times", acceptPauses_));
  }
  io_->acceptPause.expires_after(kAcceptPause);
  io_->acceptPause.async_wait([this](beast::error_code ec) {
    if (!ec && !closingAll_) Accept();
  });
}

void WsListener::OnAccepted(std::shared_ptr<Connection> c) {
  beast::error_code ec;
  const tcp::endpoint peer = beast::get_lowest_layer(c->ws).socket().remote_endpoint(ec);
  if (ec || !peer.address().is_v4()) return;
  c->host = htonl(peer.address().to_v4().to_uint());
  c->address = peer.address().to_string() + ":" + std::to_string(peer.port());
  // The proxy holds every browser's upgrade: bounding them is its own task.
  c->viaProxy = limits_.proxy != 0 && c->host == limits_.proxy;
  if (!c->viaProxy) {
    int& underway = handshakes_[c->host];
    if (underway >= limits_.maxHandshakesPerAddress) {
      ++metrics_.netDrops[static_cast<std::size_t>(NetDrop::Handshake)];
      return;  // the socket closes as `c` goes
    }
    ++underway;
  }
  beast::get_lowest_layer(c->ws).socket().set_option(tcp::no_delay(true), ec);
  std::weak_ptr<Connection> weak = c;
  c->ws.next_layer().Watch([this, weak] { held_.push_back(weak); }, [this, weak] { framed_.push_back(weak); });
  // The read limit is checked against each frame's header: a larger message is refused before it is buffered.
  c->ws.read_message_max(limits_.readLimit);
  c->ws.auto_fragment(false);
  c->ws.binary(true);
  c->ws.set_option(
      websocket::stream_base::decorator([](websocket::response_type& res) { res.set("Server", "quickfive-server"); }));
  // The whole upgrade, from the first byte of the request, within the handshake time.
  beast::get_lowest_layer(c->ws).expires_after(std::chrono::milliseconds(limits_.handshakeMs));
  http::async_read(c->ws.next_layer(), c->buffer, c->request, [this, c](beast::error_code read, std::size_t) {
    if (read) return Upgraded(c, read == beast::error::timeout);
    if (c->viaProxy) {
      if (const std::optional<ProxiedGame> game = ProxiedHost(std::string(c->request["X-Real-IP"]))) {
        c->host = game->host;
        c->address = game->text + " via " + c->address;
      } else {
        c->refusal = kRefusedUnknownAddress;
      }
    }
    c->ws.async_accept(c->request, [this, c](beast::error_code accepted) {
      if (accepted) return Upgraded(c, accepted == beast::error::timeout);
      Upgraded(c, std::nullopt);
    });
  });
}

void WsListener::Upgraded(const std::shared_ptr<Connection>& c, std::optional<bool> failedByTime) {
  if (!c->viaProxy) {
    auto it = handshakes_.find(c->host);
    if (it != handshakes_.end() && --it->second <= 0) handshakes_.erase(it);
  }
  c->request = {};
  c->buffer.consume(c->buffer.size());
  if (closingAll_) return;
  if (failedByTime) {
    if (*failedByTime) ++metrics_.netDrops[static_cast<std::size_t>(NetDrop::Handshake)];
    return;
  }
  OnUpgraded(c);
}

void WsListener::OnUpgraded(const std::shared_ptr<Connection>& c) {
  beast::get_lowest_layer(c->ws).expires_never();  // the stream's own time-outs take over
  websocket::stream_base::timeout t{};
  t.handshake_timeout = std::chrono::milliseconds(limits_.handshakeMs);  // the closing handshake
  t.idle_timeout = std::chrono::milliseconds(limits_.peerTimeoutMs);
  t.keep_alive_pings = true;
  c->ws.set_option(t);
  c->ws.next_layer().CountFrames();
  const char* refusal = c->refusal;
  if (!refusal) c->id = events_.Admit(Carrier::WebSocket, c->host, c->address, refusal);
  if (c->id == 0) {
    Queue(c, std::make_shared<const net::Bytes>(net::Encode(net::Refused{refusal ? refusal : ""})), true);
    Read(c);  // for the close frame that answers ours
    return;
  }
  sessions_[c->id] = c;
  Read(c);
}

void WsListener::Read(const std::shared_ptr<Connection>& c) {
  // A piece at a time: a whole-message read of Beast's, with its own close under way, can trip on the
  // state the close leaves (an assertion in a debug build).
  c->ws.async_read_some(c->buffer.prepare(kReadChunk), [this, c](beast::error_code ec, std::size_t size) {
    if (c->ended) return;
    c->buffer.commit(size);
    const bool heeded = !closingAll_ && !c->closing && !c->closeAfter;  // what comes after a close is not looked at
    if (ec) {
      if (heeded && ec == websocket::error::message_too_big)
        return Bad(c, WsBadMessage::TooLarge,
                   "sent a message over " + std::to_string(c->ws.read_message_max()) + " bytes");
      // The peer's close frame, or ours answered; anything else of WebSocket's own is a broken stream.
      if (heeded && ec == websocket::condition::protocol_violation)
        return Bad(c, WsBadMessage::Broken, "broke the WebSocket framing (" + ec.message() + ")");
      return Ended(c, ec == websocket::error::closed);
    }
    if (!c->ws.is_message_done()) return Read(c);
    if (heeded && c->id != 0) {
      if (!c->ws.got_binary())
        Bad(c, WsBadMessage::Text, "sent a text message; messages are binary");
      else
        events_.Received(c->id, static_cast<const uint8_t*>(c->buffer.data().data()), c->buffer.size(),
                         SteadySeconds());
    }
    c->buffer.consume(c->buffer.size());
    if (!c->ended) Read(c);
  });
}

void WsListener::Bad(const std::shared_ptr<Connection>& c, WsBadMessage kind, const std::string& reason) {
  ++metrics_.wsBadMessages[static_cast<std::size_t>(kind)];
  // Told why when the stream still takes a message; the rules drop the session either way.
  if (c->id != 0) events_.Broke(c->id, reason);
  if (kind != WsBadMessage::Text) Ended(c, false);
}

void WsListener::Ended(const std::shared_ptr<Connection>& c, bool left) {
  if (c->ended) return;
  c->ended = true;
  c->closing = true;
  beast::error_code ignored;
  beast::get_lowest_layer(c->ws).socket().close(ignored);
  c->ws.next_layer().Abandon();
  metrics_.backlogBytes -= c->queued;
  c->queued = 0;
  if (c->id == 0 || !sessions_.erase(c->id)) return;
  if (!closingAll_) events_.Closed(c->id, !left);
}

void WsListener::Send(SessionId id, const Outgoing& o) {
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return;
  Connection& c = *it->second;
  if (!c.closing && !c.closeAfter) {
    if (!o.thenClose && OverBacklog(c, o.bytes->size())) return events_.Overflowed(id);
    Queue(it->second, o.bytes, o.thenClose);
  }
  CountSent(metrics_, o);
}

bool WsListener::OverBacklog(Connection& c, std::size_t adding) const {
  const auto over = [&] { return c.queued + c.inSocketAtMost + adding > limits_.maxBacklogBytes; };
  // The bound is kept without a system call per send; only near the limit does the kernel say how much
  // of it the peer has taken.
  if (over()) c.inSocketAtMost = Unacknowledged(beast::get_lowest_layer(c.ws).socket());
  return over();
}

void WsListener::Queue(const std::shared_ptr<Connection>& c, std::shared_ptr<const net::Bytes> bytes, bool thenClose) {
  c->queued += bytes->size();
  metrics_.backlogBytes += bytes->size();
  c->queue.push_back(std::move(bytes));
  c->closeAfter = c->closeAfter || thenClose;
  if (thenClose) c->ws.next_layer().Closing(limits_.readLimit + kAfterClose);
  if (c->queue.size() == 1) WriteNext(c);
}

void WsListener::WriteNext(const std::shared_ptr<Connection>& c) {
  if (c->queue.empty()) {
    if (!c->closeAfter || c->closing) return;
    c->closing = true;
    const websocket::close_code code =
        closingAll_ ? websocket::close_code::going_away : websocket::close_code::policy_error;
    c->ws.async_close(code, [this, c](beast::error_code) { Ended(c, false); });
    return;
  }
  c->ws.async_write(asio::buffer(*c->queue.front()), [this, c](beast::error_code ec, std::size_t) {
    if (c->ended) return;
    const std::size_t size = c->queue.front()->size();
    c->queued -= size;
    c->inSocketAtMost += size;
    metrics_.backlogBytes -= size;
    c->queue.pop_front();
    if (ec) return Ended(c, false);
    WriteNext(c);
  });
}

void WsListener::Abort(SessionId id) {
  if (auto it = sessions_.find(id); it != sessions_.end()) {
    it->second->closing = true;
    beast::error_code ignored;
    beast::get_lowest_layer(it->second->ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(it->second->ws).cancel();
  }
}

std::size_t WsListener::Backlog(SessionId id) const {
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return 0;
  return it->second->queued + Unacknowledged(beast::get_lowest_layer(it->second->ws).socket());
}

void WsListener::CloseAll(const net::Bytes& bye) {
  beast::error_code ignored;
  io_->acceptor.close(ignored);
  const auto open = sessions_;  // a failed write ends a connection at once
  const auto shared = std::make_shared<const net::Bytes>(bye);
  for (auto& [id, c] : open)
    if (!c->closing && !c->closeAfter) Queue(c, shared, true);
  closingAll_ = true;
}

int WsListener::Patience(int ms) const { return held_.empty() ? ms : 0; }

void WsListener::NextPass() {
  ++pass_;
  for (auto& weak : std::exchange(held_, {}))
    if (auto c = weak.lock()) c->ws.next_layer().Resume();
}

void WsListener::ChargeFrames() {
  const double now = SteadySeconds();
  for (auto& weak : std::exchange(framed_, {}))
    if (auto c = weak.lock()) {
      const int frames = c->ws.next_layer().TakeFrames();
      if (c->id != 0 && !c->ended && !c->closing && !c->closeAfter && !closingAll_) events_.Framed(c->id, frames, now);
    }
}

void WsListener::Wait(int ms, int also) {
  NextPass();
  Io& io = *io_;
  if (also != io.otherFd) {
    if (io.other) io.other->release();
    io.other.reset();
    if (also >= 0) io.other = std::make_unique<asio::posix::stream_descriptor>(io.context, also);
    io.otherFd = also;
    io.otherArmed = false;
  }
  // Armed before the look at the socket below, so that a datagram arriving in between wakes the wait.
  if (io.other && !io.otherArmed) {
    io.otherArmed = true;
    io.other->async_wait(asio::posix::descriptor_base::wait_read, [&io](beast::error_code) { io.otherArmed = false; });
  }
  pollfd ready{also, POLLIN, 0};
  if (io.context.stopped()) io.context.restart();
  if (ms > 0 && (also < 0 || ::poll(&ready, 1, 0) == 0)) io.context.run_one_for(std::chrono::milliseconds(ms));
  Poll();
}

void WsListener::Poll() {
  if (io_->context.stopped()) io_->context.restart();
  io_->context.poll();
  ChargeFrames();
}

}  // namespace qf::server
