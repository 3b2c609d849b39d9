#include "platform/web/web_socket_room.h"

#include <emscripten/websocket.h>

#include <deque>
#include <variant>
#include <vector>

#include "net/protocol.h"
#include "platform/room_wire/socket_room_client.h"

namespace qf {

namespace {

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

class WebSocketRoomClient final : public SocketRoomClient {
 public:
  ~WebSocketRoomClient() override { CloseConnection(); }

  void Poll(double /*nowSeconds*/) override {
    if (polling_) return;
    polling_ = true;
    HandOverNotices();
    // A notification may end this connection or start another: then stop.
    const std::uint64_t generation = generation_;
    while (socket_ > 0 && generation == generation_ && !events_.empty()) {
      SocketEvent event = std::move(events_.front());
      events_.pop_front();
      Handle(event);
    }
    if (socket_ > 0 && generation == generation_) CheckWelcomeTime();
    polling_ = false;
  }

 private:
  void Open(const std::string& server) override {
    const std::string url = WebSocketUrl(server);
    EmscriptenWebSocketCreateAttributes attributes;
    emscripten_websocket_init_create_attributes(&attributes);
    attributes.url = url.c_str();
    attributes.protocols = nullptr;
    attributes.createOnMainThread = EM_TRUE;
    const EMSCRIPTEN_WEBSOCKET_T socket = emscripten_websocket_new(&attributes);
    if (socket <= 0) return Fail("cannot open a connection to the server " + server);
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
    CloseConnection();
    ConnectionEnded();
  }

  void Send(const net::Message& m, std::uint8_t /*channel*/) override {
    if (socket_ <= 0 || !opened_) return;
    net::Bytes bytes = net::Encode(m);
    emscripten_websocket_send_binary(socket_, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  }

  // What is sent goes out before the close (the browser's buffer is flushed first).
  void CloseConnection() override {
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
  std::deque<SocketEvent> events_;
  std::uint64_t generation_ = 0;  // counts connections ended
  bool polling_ = false;
};

}  // namespace

std::string WebSocketUrl(const std::string& server) {
  if (server.starts_with("ws://") || server.starts_with("wss://")) return server;
  return "ws://" + server;
}

std::unique_ptr<RoomService> NewWebSocketRoomClient() { return std::make_unique<WebSocketRoomClient>(); }

}  // namespace qf
