#include "platform/ws/ws_room.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <optional>

#include "net/protocol.h"
#include "platform/room_wire/socket_room_client.h"

namespace qf {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

double Clock() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// How long a goodbye may take before the connection is simply let go.
constexpr double kGoodbyeSeconds = 2.0;
constexpr double kGoodbyeOnDestroySeconds = 0.25;
// A server that does not take the connection this soon is taken for down: the next one is tried.
constexpr std::chrono::milliseconds kHandshakeTimeout{1500};
// A server that stops answering (it is pinged at half of this) is given up.
constexpr std::chrono::milliseconds kIdleTimeout{6000};

// One connection to one server; handlers of a connection that has been replaced find it is not the current one.
struct Link {
  explicit Link(asio::io_context& io) : resolver(io), ws(io) {}
  tcp::resolver resolver;
  websocket::stream<beast::tcp_stream> ws;
  beast::flat_buffer buffer;
  std::deque<net::Bytes> queue;  // the front is being written
  bool open = false;             // upgraded
  bool done = false;             // closed, or given up
  double until = 0;              // while saying goodbye
};

void WriteNext(const std::shared_ptr<Link>& l) {
  l->ws.async_write(asio::buffer(l->queue.front()), [l](beast::error_code ec, std::size_t) {
    l->queue.pop_front();
    if (!ec && !l->queue.empty()) WriteNext(l);
  });
}

class WsRoomClient final : public SocketRoomClient {
 public:
  ~WsRoomClient() override {
    // Leaves like Disconnect, but waits a moment here for the goodbye to go out.
    CloseConnection();
    const double until = Clock() + kGoodbyeOnDestroySeconds;
    while (!closing_.empty() && Clock() < until) {
      RunReady(std::chrono::milliseconds(1));
      ServiceClosing(Clock());
    }
    closing_.clear();
    link_.reset();
    RunReady(std::chrono::milliseconds(0));  // the handlers left let go of their connections
  }

  // The network has its own clock.
  void Poll(double /*nowSeconds*/) override {
    if (polling_) return;
    polling_ = true;
    ServiceClosing(Clock());
    HandOverNotices();
    RunReady(std::chrono::milliseconds(0));
    if (link_) CheckWelcomeTime();
    polling_ = false;
  }

 private:
  void RunReady(std::chrono::milliseconds wait) {
    if (io_.stopped()) io_.restart();
    if (wait.count() > 0) io_.run_one_for(wait);
    if (io_.stopped()) io_.restart();
    io_.poll();
  }

  void Open(const std::string& server) override {
    const std::size_t colon = server.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == server.size())
      return Fail("the server address \"" + server + "\" is not HOST:PORT");
    auto l = link_ = std::make_shared<Link>(io_);
    l->resolver.async_resolve(server.substr(0, colon), server.substr(colon + 1),
                              [this, l](beast::error_code ec, tcp::resolver::results_type found) {
                                if (l != link_) return;
                                if (ec) return Ended();
                                beast::get_lowest_layer(l->ws).expires_after(kHandshakeTimeout);
                                beast::get_lowest_layer(l->ws).async_connect(
                                    found, [this, l](beast::error_code e, const tcp::endpoint&) { Reached(l, e); });
                              });
  }

  void Reached(const std::shared_ptr<Link>& l, beast::error_code ec) {
    if (l != link_) return;
    if (ec) return Ended();
    beast::error_code ignored;
    beast::get_lowest_layer(l->ws).socket().set_option(tcp::no_delay(true), ignored);
    l->ws.async_handshake(CurrentServer(), "/", [this, l](beast::error_code e) {
      if (l != link_) return;
      if (e) return Ended();
      Upgraded(l);
    });
  }

  void Upgraded(const std::shared_ptr<Link>& l) {
    beast::get_lowest_layer(l->ws).expires_never();
    websocket::stream_base::timeout t{};
    t.handshake_timeout = kHandshakeTimeout;
    t.idle_timeout = kIdleTimeout;
    t.keep_alive_pings = true;
    l->ws.set_option(t);
    l->ws.binary(true);
    l->ws.read_message_max(net::kMaxLegalMessage);
    l->open = true;
    SayHello();
    Read(l);
  }

  void Read(const std::shared_ptr<Link>& l) {
    l->ws.async_read(l->buffer, [this, l](beast::error_code ec, std::size_t size) {
      if (l != link_) return;
      if (ec) return Ended();
      net::Decoded d = net::Decode(static_cast<const uint8_t*>(l->buffer.data().data()), size);
      l->buffer.consume(l->buffer.size());
      if (!d.message || !l->ws.got_binary()) {
        Abandon();  // nothing more from this server can be trusted
        return Lost("the server sent a message this game cannot read");
      }
      Deliver(*d.message);
      if (l == link_) Read(l);  // a refusal or a move has ended it
    });
  }

  // The connection ended, or could not be made.
  void Ended() {
    Abandon();
    ConnectionEnded();
  }

  // Everything goes in order on the one connection; the channel makes no difference.
  void Send(const net::Message& m, uint8_t /*channel*/) override {
    if (!link_ || !link_->open) return;
    link_->queue.push_back(net::Encode(m));
    if (link_->queue.size() == 1) WriteNext(link_);
  }

  // Drops the connection without a goodbye.
  void Abandon() {
    if (!link_) return;
    beast::error_code ignored;
    beast::get_lowest_layer(link_->ws).socket().close(ignored);
    link_.reset();
  }

  // Says goodbye (a close frame: the server counts the game as gone, not lost)
  // after what is queued has gone out; the connection lives on in closing_
  // until the server answers.
  void CloseConnection() override {
    if (!link_) return;
    if (!link_->open) return Abandon();
    auto l = std::exchange(link_, nullptr);
    l->until = Clock() + kGoodbyeSeconds;
    l->ws.async_close(websocket::close_code::normal, [l](beast::error_code) { l->done = true; });
    closing_.push_back(l);
  }

  void ServiceClosing(double now) {
    std::erase_if(closing_, [&](const std::shared_ptr<Link>& l) {
      if (!l->done && now < l->until) return false;
      beast::error_code ignored;
      beast::get_lowest_layer(l->ws).socket().close(ignored);
      return true;
    });
  }

  asio::io_context io_{1};
  std::shared_ptr<Link> link_;  // the current connection
  std::vector<std::shared_ptr<Link>> closing_;
  bool polling_ = false;
};

}  // namespace

std::unique_ptr<RoomService> NewWsRoomClient() { return std::make_unique<WsRoomClient>(); }

}  // namespace qf
