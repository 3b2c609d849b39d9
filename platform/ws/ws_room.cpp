#include "platform/ws/ws_room.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <utility>
#include <vector>

#include "net/protocol.h"
#include "net/room_link.h"
#include "platform/room_wire/room_client.h"

namespace qf {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// A server that does not take the connection this soon is taken for down: the next one is tried.
constexpr std::chrono::milliseconds kHandshakeTimeout{1500};
// A server that stops answering (it is pinged at half of this) is given up.
constexpr std::chrono::milliseconds kIdleTimeout{6000};

// One connection to one server; handlers of a connection that has been replaced find it is not the current one.
struct Connection {
  explicit Connection(asio::io_context& io) : resolver(io), ws(io) {}
  tcp::resolver resolver;
  websocket::stream<beast::tcp_stream> ws;
  beast::flat_buffer buffer;
  std::deque<net::Bytes> queue;  // while open, the front is being written
  bool open = false;             // upgraded
  bool leaving = false;          // its goodbye follows the last write
  bool done = false;             // closed, or given up
  double until = 0;              // while saying goodbye
};

// The close frame: the server counts the game as gone, not lost.
void Goodbye(const std::shared_ptr<Connection>& c) {
  c->ws.async_close(websocket::close_code::normal, [c](beast::error_code) { c->done = true; });
}

void WriteNext(const std::shared_ptr<Connection>& c) {
  c->ws.async_write(asio::buffer(c->queue.front()), [c](beast::error_code ec, std::size_t) {
    c->queue.pop_front();
    if (ec) {
      c->done = true;
    } else if (!c->queue.empty()) {
      WriteNext(c);
    } else if (c->leaving) {
      Goodbye(c);
    }
  });
}

// A connection to a room server's WebSocket listener. Everything goes in order
// on the one connection; the channel makes no difference.
class WsLink final : public net::RoomLink {
 public:
  ~WsLink() override {
    Close();
    for (int ms = 0; ms < net::kGoodbyeOnDestroyMs && !closing_.empty(); ++ms) {
      RunReady(std::chrono::milliseconds(1));
      ServiceClosing();
    }
    closing_.clear();
    RunReady(std::chrono::milliseconds(0));  // the handlers left let go of their connections
  }

  bool Open(const std::string& server, double now) override {
    now_ = now;
    const std::size_t colon = server.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == server.size()) {
      events_.push_back(net::LinkEvent::Closed("the server address \"" + server + "\" is not HOST:PORT"));
      return true;
    }
    auto c = current_ = std::make_shared<Connection>(io_);
    c->resolver.async_resolve(
        server.substr(0, colon), server.substr(colon + 1),
        [this, c, server](beast::error_code ec, tcp::resolver::results_type found) {
          if (c != current_) return;
          if (ec) return Ended();
          beast::get_lowest_layer(c->ws).expires_after(kHandshakeTimeout);
          beast::get_lowest_layer(c->ws).async_connect(
              found, [this, c, server](beast::error_code e, const tcp::endpoint&) { Reached(c, server, e); });
        });
    return true;
  }

  void Send(uint8_t /*channel*/, const net::Bytes& bytes) override {
    if (!current_) return;
    current_->queue.push_back(bytes);
    if (current_->open && current_->queue.size() == 1) WriteNext(current_);
  }

  // The goodbye after what is queued; the connection lives on in closing_ until the server answers.
  void Close() override {
    events_.clear();
    if (!current_) return;
    if (!current_->open) return Abandon();
    auto c = std::exchange(current_, nullptr);
    c->until = now_ + net::kGoodbyeSeconds;
    c->leaving = true;
    if (c->queue.empty()) Goodbye(c);
    closing_.push_back(c);
  }

  std::vector<net::LinkEvent> Poll(double now) override {
    now_ = now;
    ServiceClosing();
    RunReady(std::chrono::milliseconds(0));
    return std::exchange(events_, {});
  }

 private:
  void RunReady(std::chrono::milliseconds wait) {
    if (io_.stopped()) io_.restart();
    if (wait.count() > 0) io_.run_one_for(wait);
    if (io_.stopped()) io_.restart();
    io_.poll();
  }

  void Reached(const std::shared_ptr<Connection>& c, const std::string& server, beast::error_code ec) {
    if (c != current_) return;
    if (ec) return Ended();
    beast::error_code ignored;
    beast::get_lowest_layer(c->ws).socket().set_option(tcp::no_delay(true), ignored);
    c->ws.async_handshake(server, "/", [this, c](beast::error_code e) {
      if (c != current_) return;
      if (e) return Ended();
      Upgraded(c);
    });
  }

  void Upgraded(const std::shared_ptr<Connection>& c) {
    beast::get_lowest_layer(c->ws).expires_never();
    websocket::stream_base::timeout t{};
    t.handshake_timeout = kHandshakeTimeout;
    t.idle_timeout = kIdleTimeout;
    t.keep_alive_pings = true;
    c->ws.set_option(t);
    c->ws.binary(true);
    c->ws.read_message_max(net::kMaxLegalMessage);
    c->open = true;
    if (!c->queue.empty()) WriteNext(c);
    Read(c);
  }

  void Read(const std::shared_ptr<Connection>& c) {
    c->ws.async_read(c->buffer, [this, c](beast::error_code ec, std::size_t size) {
      if (c != current_) return;
      if (ec) return Ended();
      const auto* data = static_cast<const uint8_t*>(c->buffer.data().data());
      events_.push_back(net::LinkEvent::Received(net::kReliableChannel, net::Bytes(data, data + size)));
      c->buffer.consume(c->buffer.size());
      Read(c);
    });
  }

  // The connection ended, or could not be made.
  void Ended() {
    Abandon();
    events_.push_back(net::LinkEvent::Closed());
  }

  // Drops the connection without a goodbye.
  void Abandon() {
    if (!current_) return;
    beast::error_code ignored;
    beast::get_lowest_layer(current_->ws).socket().close(ignored);
    current_.reset();
  }

  void ServiceClosing() {
    std::erase_if(closing_, [&](const std::shared_ptr<Connection>& c) {
      if (!c->done && now_ < c->until) return false;
      beast::error_code ignored;
      beast::get_lowest_layer(c->ws).socket().close(ignored);
      return true;
    });
  }

  asio::io_context io_{1};
  std::shared_ptr<Connection> current_;
  std::vector<std::shared_ptr<Connection>> closing_;
  std::vector<net::LinkEvent> events_;  // since the last poll
  double now_ = 0;
};

}  // namespace

std::unique_ptr<RoomService> NewWsRoomClient() { return std::make_unique<RoomClient>(std::make_unique<WsLink>()); }

}  // namespace qf
