#include "platform/web/web_socket_room.h"

#include <emscripten/websocket.h>

#include <utility>
#include <vector>

#include "net/protocol.h"
#include "net/room_link.h"
#include "platform/room_wire/room_client.h"

namespace qf {

namespace {

// The normal closure of a WebSocket (RFC 6455, 7.4.1).
constexpr unsigned short kCloseNormal = 1000;

// A connection to a room server's WebSocket listener from the browser. Its
// callbacks come between frames; what they tell is kept for the frame's poll.
// What is sent goes out before the close: the browser flushes its buffer first.
class BrowserSocketLink final : public net::RoomLink {
 public:
  ~BrowserSocketLink() override { Close(); }

  bool Open(const std::string& server, double /*now*/) override {
    const std::string url = WebSocketUrl(server);
    EmscriptenWebSocketCreateAttributes attributes;
    emscripten_websocket_init_create_attributes(&attributes);
    attributes.url = url.c_str();
    attributes.protocols = nullptr;
    attributes.createOnMainThread = EM_TRUE;
    const EMSCRIPTEN_WEBSOCKET_T socket = emscripten_websocket_new(&attributes);
    if (socket <= 0) {
      events_.push_back(net::LinkEvent::Closed("cannot open a connection to the server " + server));
      return true;
    }
    socket_ = socket;
    emscripten_websocket_set_onopen_callback(socket, this, &OnOpen);
    emscripten_websocket_set_onmessage_callback(socket, this, &OnMessage);
    emscripten_websocket_set_onerror_callback(socket, this, &OnError);
    emscripten_websocket_set_onclose_callback(socket, this, &OnClose);
    return true;
  }

  void Send(std::uint8_t /*channel*/, const net::Bytes& bytes) override {
    if (socket_ <= 0) return;
    if (!opened_) return waiting_.push_back(bytes);
    emscripten_websocket_send_binary(socket_, const_cast<std::uint8_t*>(bytes.data()),
                                     static_cast<std::uint32_t>(bytes.size()));
  }

  void Close() override {
    events_.clear();
    waiting_.clear();
    opened_ = false;
    if (socket_ <= 0) return;
    emscripten_websocket_close(socket_, kCloseNormal, "leaving");
    emscripten_websocket_delete(socket_);
    socket_ = 0;
  }

  std::vector<net::LinkEvent> Poll(double /*now*/) override { return std::exchange(events_, {}); }

 private:
  // Events of a socket this link has let go of are not its business.
  static BrowserSocketLink* Owner(void* user, EMSCRIPTEN_WEBSOCKET_T socket) {
    auto* self = static_cast<BrowserSocketLink*>(user);
    return self->socket_ == socket ? self : nullptr;
  }
  static EM_BOOL OnOpen(int, const EmscriptenWebSocketOpenEvent* e, void* user) {
    if (BrowserSocketLink* self = Owner(user, e->socket)) {
      self->opened_ = true;
      for (const net::Bytes& bytes : std::exchange(self->waiting_, {})) self->Send(net::kReliableChannel, bytes);
    }
    return EM_TRUE;
  }
  static EM_BOOL OnMessage(int, const EmscriptenWebSocketMessageEvent* e, void* user) {
    if (BrowserSocketLink* self = Owner(user, e->socket))
      self->events_.push_back(
          net::LinkEvent::Received(net::kReliableChannel, net::Bytes(e->data, e->data + e->numBytes)));
    return EM_TRUE;
  }
  // An error is followed by the close, which is what ends the connection.
  static EM_BOOL OnError(int, const EmscriptenWebSocketErrorEvent*, void*) { return EM_TRUE; }
  static EM_BOOL OnClose(int, const EmscriptenWebSocketCloseEvent* e, void* user) {
    if (BrowserSocketLink* self = Owner(user, e->socket)) self->events_.push_back(net::LinkEvent::Closed());
    return EM_TRUE;
  }

  EMSCRIPTEN_WEBSOCKET_T socket_ = 0;
  bool opened_ = false;
  std::vector<net::Bytes> waiting_;     // sent before the socket opened
  std::vector<net::LinkEvent> events_;  // since the last poll
};

}  // namespace

std::string WebSocketUrl(const std::string& server) {
  if (server.starts_with("ws://") || server.starts_with("wss://")) return server;
  return "ws://" + server;
}

std::unique_ptr<RoomService> NewWebSocketRoomClient() {
  return std::make_unique<RoomClient>(std::make_unique<BrowserSocketLink>());
}

}  // namespace qf
