#include "platform/enet/enet_room.h"

#include <enet/enet.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <deque>
#include <mutex>

#include "net/protocol.h"
#include "platform/room_wire/socket_room_client.h"

namespace qf {

namespace {

double Clock() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void InitializeEnet() {
  static std::once_flag once;
  std::call_once(once, [] { enet_initialize(); });
}

// "host:port"; a bracketed host is an IPv6 address, which this ENet cannot reach.
bool ParseAddress(const std::string& server, ENetAddress& address, std::string& error) {
  const std::size_t colon = server.rfind(':');
  int port = 0;
  const char* end = server.data() + server.size();
  if (colon == std::string::npos || colon == 0 || std::from_chars(server.data() + colon + 1, end, port).ptr != end ||
      port < 1 || port > 65535) {
    error = "the server address \"" + server + "\" is not HOST:PORT";
    return false;
  }
  const std::string host = server.substr(0, colon);
  if (host.front() == '[' || enet_address_set_host(&address, host.c_str()) != 0) {
    error = "cannot find the server \"" + host + "\"";
    return false;
  }
  address.port = static_cast<enet_uint16>(port);
  return true;
}

// How long a goodbye may take before the connection is simply let go.
constexpr double kGoodbyeSeconds = 2.0;
constexpr double kGoodbyeOnDestroySeconds = 0.25;
// A server that stops answering is given up within kTimeoutMaxMs.
constexpr enet_uint32 kTimeoutMinMs = 3000, kTimeoutMaxMs = 6000;
// A server that does not answer the handshake this soon is taken for down: the next one is tried.
constexpr enet_uint32 kHandshakeTimeoutMs = 1500;

class EnetRoomClient final : public SocketRoomClient {
 public:
  EnetRoomClient() { InitializeEnet(); }

  ~EnetRoomClient() override {
    // Leaves like Disconnect, but waits a moment here for the goodbye to go out.
    CloseConnection();
    const double until = Clock() + kGoodbyeOnDestroySeconds;
    while (!closing_.empty() && Clock() < until) {
      ServiceClosing(until);
      if (!closing_.empty()) enet_host_service(closing_.front().host, nullptr, 1);
    }
    for (Closing& c : closing_) enet_host_destroy(c.host);
  }

  void Open(const std::string& server) override {
    std::string error;
    ENetAddress address{};
    if (!ParseAddress(server, address, error)) return Fail(error);
    host_ = enet_host_create(nullptr, 1, net::kChannelCount, 0, 0);
    if (!host_) return Fail("cannot open a network socket");
    host_->maximumPacketSize = net::kMaxLegalMessage;
    host_->maximumWaitingData = 1 << 20;
    peer_ = enet_host_connect(host_, &address, net::kChannelCount, 0);
    if (!peer_) return Fail("cannot open a connection to the server");
    enet_peer_timeout(peer_, 0, kHandshakeTimeoutMs, kHandshakeTimeoutMs);
    enet_host_flush(host_);
  }

  // The network has its own clock.
  void Poll(double /*nowSeconds*/) override {
    if (polling_) return;
    polling_ = true;
    ServiceClosing(Clock());
    HandOverNotices();
    // A notification may end this connection or start another: then stop.
    const uint64_t generation = generation_;
    ENetEvent event;
    while (host_ && generation == generation_ && enet_host_service(host_, &event, 0) > 0) Handle(event);
    if (host_ && generation == generation_) CheckWelcomeTime();
    polling_ = false;
  }

 private:
  struct Closing {
    ENetHost* host;
    double until;
  };

  void Send(const net::Message& m, uint8_t channel) override {
    if (!peer_) return;
    const net::Bytes bytes = net::Encode(m);
    ENetPacket* packet =
        enet_packet_create(bytes.data(), bytes.size(), channel == net::kStateChannel ? 0 : ENET_PACKET_FLAG_RELIABLE);
    if (enet_peer_send(peer_, channel, packet) != 0) enet_packet_destroy(packet);
    enet_host_flush(host_);
  }

  // Says goodbye after what is queued has gone out; the host lives on in
  // closing_ until the server has heard it.
  void CloseConnection() override {
    ++generation_;
    if (!host_) return;
    if (peer_ && peer_->state == ENET_PEER_STATE_CONNECTED) {
      enet_peer_disconnect_later(peer_, net::kDisconnectLeaving);
      enet_host_flush(host_);
      closing_.push_back({host_, Clock() + kGoodbyeSeconds});
    } else {
      enet_host_destroy(host_);
    }
    host_ = nullptr;
    peer_ = nullptr;
  }

  void ServiceClosing(double now) {
    for (auto it = closing_.begin(); it != closing_.end();) {
      bool done = now >= it->until;
      ENetEvent event;
      while (!done && enet_host_service(it->host, &event, 0) > 0) {
        if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        done = event.type == ENET_EVENT_TYPE_DISCONNECT;
      }
      if (done) {
        enet_host_destroy(it->host);
        it = closing_.erase(it);
      } else {
        ++it;
      }
    }
  }

  void Handle(const ENetEvent& event) {
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT:
        enet_peer_timeout(peer_, 0, kTimeoutMinMs, kTimeoutMaxMs);
        SayHello();
        break;
      case ENET_EVENT_TYPE_RECEIVE: {
        net::Decoded d = net::Decode(event.packet->data, event.packet->dataLength);
        enet_packet_destroy(event.packet);
        if (d.message) return Deliver(*d.message);
        enet_peer_reset(peer_);  // nothing more from this server can be trusted
        peer_ = nullptr;
        return Lost("the server sent a message this game cannot read");
      }
      case ENET_EVENT_TYPE_DISCONNECT:
        peer_ = nullptr;
        return ConnectionEnded();
      case ENET_EVENT_TYPE_NONE:
        break;
    }
  }

  ENetHost* host_ = nullptr;
  ENetPeer* peer_ = nullptr;
  std::vector<Closing> closing_;
  uint64_t generation_ = 0;  // counts connections ended
  bool polling_ = false;
};

}  // namespace

std::unique_ptr<RoomService> NewEnetRoomClient() { return std::make_unique<EnetRoomClient>(); }

}  // namespace qf
