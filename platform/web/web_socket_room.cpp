#include "platform/web/web_socket_room.h"

#include <emscripten/websocket.h>

#include <chrono>
#include <deque>
#include <variant>
#include <vector>

#include "net/protocol.h"
#include "platform/room_wire/wire_room_client.h"

namespace qf {

namespace {

double Clock() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// From asking to connect to the server's welcome.
constexpr double kWelcomeSeconds = 8.0;
// The normal closure of a WebSocket (RFC 6455, 7.4.1).
constexpr unsigned short kCloseNormal = 1000;

// What the browser told about a socket, kept for the next poll: its callbacks
// come between frames, the room client's notices belong in the frame's poll.
struct Opened {};
struct Received {
  std::vector<std::uint8_t> bytes;
  bool text;
};
struct Closed {};
using SocketEvent = std::variant<Opened, Received, Closed>;

class WebSocketRoomClient final : public WireRoomClient {
 public:
  ~WebSocketRoomClient() override { CloseSocket(); }

  bool ConnectUsingSettings(const RoomSettings& s) override {
    if (!BeginConnect(s)) return false;
    fallbacks_ = s.fallbackServers;
    Open(s.server);
    return true;
  }

  std::string CurrentServer() const override { return server_; }

  void Reconnect(const std::string& server) override {
    CloseSocket();
    fallbacks_.clear();  // the room is on that server alone
    Open(server);
  }

  void Disconnect() override {
    if (!Connecting() && !IsConnected()) return;
    CloseSocket();
    ResetView();
    notices_.clear();  // what was on the way belonged to the connection that ends here
    notices_.push_back({"disconnected by the client", false});
  }

  void Poll(double /*nowSeconds*/) override {
    if (polling_) return;
    polling_ = true;
    while (!notices_.empty()) {
      const Notice n = std::move(notices_.front());
      notices_.pop_front();
      if (n.endsConnection) CloseSocket();
      Disconnected(n.reason, n.endsConnection);
    }
    // A notification may end this connection or start another: then stop.
    const std::uint64_t generation = generation_;
    while (socket_ > 0 && generation == generation_ && !events_.empty()) {
      SocketEvent event = std::move(events_.front());
      events_.pop_front();
      Handle(event);
    }
    if (socket_ > 0 && generation == generation_ && Connecting() && Clock() > welcomeBy_)
      Lost("the server " + server_ + " did not answer in time");
    polling_ = false;
  }

 private:
  struct Notice {
    std::string reason;
    bool endsConnection;  // else the view was reset already
  };

  void Open(const std::string& server) {
    server_ = server;
    welcomeBy_ = Clock() + kWelcomeSeconds;
    const std::string url = WebSocketUrl(server);
    EmscriptenWebSocketCreateAttributes attributes;
    emscripten_websocket_init_create_attributes(&attributes);
    attributes.url = url.c_str();
    attributes.protocols = nullptr;
    attributes.createOnMainThread = EM_TRUE;
    const EMSCRIPTEN_WEBSOCKET_T socket = emscripten_websocket_new(&attributes);
    if (socket <= 0) {
      notices_.push_back({"cannot open a connection to the server " + server, true});
      return;
    }
    socket_ = socket;
    emscripten_websocket_set_onopen_callback(socket, this, &OnOpen);
    emscripten_websocket_set_onmessage_callback(socket, this, &OnMessage);
    emscripten_websocket_set_onerror_callback(socket, this, &OnError);
    emscripten_websocket_set_onclose_callback(socket, this, &OnClose);
  }

  // Events of a socket this client has let go of are not its business.
  static WebSocketRoomClient* Owner(void* user, EMSCRIPTEN_WEBSOCKET_T socket) {
    auto* self = static_cast<WebSocketRoomClient*>(user);
    return self->socket_ == socket ? self : nullptr;
  }
  static EM_BOOL OnOpen(int, const EmscriptenWebSocketOpenEvent* e, void* user) {
    if (WebSocketRoomClient* self = Owner(user, e->socket)) self->events_.push_back(Opened{});
    return EM_TRUE;
  }
  static EM_BOOL OnMessage(int, const EmscriptenWebSocketMessageEvent* e, void* user) {
    if (WebSocketRoomClient* self = Owner(user, e->socket))
      self->events_.push_back(Received{{e->data, e->data + e->numBytes}, e->isText != 0});
    return EM_TRUE;
  }
  // An error is followed by the close, which is what ends the connection.
  static EM_BOOL OnError(int, const EmscriptenWebSocketErrorEvent*, void*) { return EM_TRUE; }
  static EM_BOOL OnClose(int, const EmscriptenWebSocketCloseEvent* e, void* user) {
    if (WebSocketRoomClient* self = Owner(user, e->socket)) self->events_.push_back(Closed{});
    return EM_TRUE;
  }

  void Handle(SocketEvent& event) {
    if (std::holds_alternative<Opened>(event)) {
      opened_ = true;
      SayHello();
      return;
    }
    if (auto* received = std::get_if<Received>(&event)) {
      net::Decoded d = received->text ? net::Decoded{} : net::Decode(received->bytes.data(), received->bytes.size());
      if (d.message) return Deliver(*d.message);
      return Lost("the server sent a message this game cannot read");  // nothing more from it can be trusted
    }
    // Closed.
    const bool reached = opened_;
    CloseSocket();
    if (MoveFailed()) return;
    if (!IsConnected() && !fallbacks_.empty()) {
      const std::string next = fallbacks_.front();
      fallbacks_.erase(fallbacks_.begin());
      Open(next);
      return;
    }
    Disconnected(IsConnected() && reached && server_ == settings().server ? "lost the connection to the server"
                                                                          : "cannot reach the server " + server_);
  }

  void Send(const net::Message& m, std::uint8_t /*channel*/) override {
    if (socket_ <= 0 || !opened_) return;
    net::Bytes bytes = net::Encode(m);
    emscripten_websocket_send_binary(socket_, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  }

  void Lost(const std::string& reason) override {
    CloseSocket();
    Disconnected(reason);
  }

  // What is sent goes out before the close (the browser's buffer is flushed first).
  void CloseSocket() {
    ++generation_;
    events_.clear();
    opened_ = false;
    if (socket_ <= 0) return;
    emscripten_websocket_close(socket_, kCloseNormal, "leaving");
    emscripten_websocket_delete(socket_);
    socket_ = 0;
  }

  EMSCRIPTEN_WEBSOCKET_T socket_ = 0;
  bool opened_ = false;
  std::string server_;                  // the one this connection is to
  std::vector<std::string> fallbacks_;  // to try next when it cannot be reached
  std::deque<SocketEvent> events_;
  std::deque<Notice> notices_;
  std::uint64_t generation_ = 0;  // counts connections ended
  double welcomeBy_ = 0;          // while connecting
  bool polling_ = false;
};

}  // namespace

std::string WebSocketUrl(const std::string& server) {
  if (server.starts_with("ws://") || server.starts_with("wss://")) return server;
  return "ws://" + server;
}

std::unique_ptr<RoomService> NewWebSocketRoomClient() { return std::make_unique<WebSocketRoomClient>(); }

}  // namespace qf
