#include "platform/enet/enet_room.h"

#include <enet/enet.h>

#include <charconv>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "net/protocol.h"
#include "net/room_link.h"
#include "platform/room_wire/room_client.h"

namespace qf {

namespace {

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

// A server that stops answering is given up within kTimeoutMaxMs.
constexpr enet_uint32 kTimeoutMinMs = 3000, kTimeoutMaxMs = 6000;
// A server that does not answer the handshake this soon is taken for down: the next one is tried.
constexpr enet_uint32 kHandshakeTimeoutMs = 1500;

// A connection to a room server over ENet, one host per connection: a closed
// one lives on until the server has heard its goodbye.
class EnetLink final : public net::RoomLink {
 public:
  EnetLink() { InitializeEnet(); }

  ~EnetLink() override {
    Close();
    for (int ms = 0; ms < net::kGoodbyeOnDestroyMs && !closing_.empty(); ++ms) {
      ServiceClosing();
      if (!closing_.empty()) enet_host_service(closing_.front().host, nullptr, 1);
    }
    for (Closing& c : closing_) enet_host_destroy(c.host);
  }

  bool Open(const std::string& server, double now) override {
    now_ = now;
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
    return true;
  }

  void Send(uint8_t channel, const net::Bytes& bytes) override {
    if (!peer_) return;
    if (!connected_) return waiting_.push_back({channel, bytes});
    ENetPacket* packet =
        enet_packet_create(bytes.data(), bytes.size(), channel == net::kStateChannel ? 0 : ENET_PACKET_FLAG_RELIABLE);
    if (enet_peer_send(peer_, channel, packet) != 0) enet_packet_destroy(packet);
    enet_host_flush(host_);
  }

  // Says goodbye after what is queued has gone out.
  void Close() override {
    fault_.reset();
    waiting_.clear();
    connected_ = false;
    if (!host_) return;
    if (peer_ && peer_->state == ENET_PEER_STATE_CONNECTED) {
      enet_peer_disconnect_later(peer_, net::kDisconnectLeaving);
      enet_host_flush(host_);
      closing_.push_back({host_, now_ + net::kGoodbyeSeconds});
    } else {
      enet_host_destroy(host_);
    }
    host_ = nullptr;
    peer_ = nullptr;
  }

  std::vector<net::LinkEvent> Poll(double now) override {
    now_ = now;
    ServiceClosing();
    std::vector<net::LinkEvent> events;
    if (fault_) events.push_back(net::LinkEvent::Closed(*std::exchange(fault_, std::nullopt)));
    ENetEvent event;
    while (peer_ && enet_host_service(host_, &event, 0) > 0) {
      if (event.type == ENET_EVENT_TYPE_CONNECT) Connected();
      if (event.type == ENET_EVENT_TYPE_RECEIVE) {
        const uint8_t* data = event.packet->data;
        events.push_back(net::LinkEvent::Received(event.channelID, net::Bytes(data, data + event.packet->dataLength)));
        enet_packet_destroy(event.packet);
      }
      if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
        peer_ = nullptr;
        events.push_back(net::LinkEvent::Closed());
      }
    }
    // ENet's own time-out waits for its backed-off resends, seconds past its limit.
    if (peer_ && connected_ && Silent()) {
      enet_peer_reset(peer_);
      peer_ = nullptr;
      events.push_back(net::LinkEvent::Closed());
    }
    return events;
  }

 private:
  struct Closing {
    ENetHost* host;
    double until;
  };
  struct Waiting {
    uint8_t channel;
    net::Bytes bytes;
  };

  bool Fail(std::string reason) {
    fault_ = std::move(reason);
    return true;
  }

  bool Silent() const {
    // On ENet's wrapping millisecond clock; a receive stamped after this pass's start is not silence.
    const enet_uint32 since = host_->serviceTime - peer_->lastReceiveTime;
    return since < 0x80000000u && since >= kTimeoutMaxMs;
  }

  void Connected() {
    enet_peer_timeout(peer_, 0, kTimeoutMinMs, kTimeoutMaxMs);
    connected_ = true;
    for (const Waiting& w : std::exchange(waiting_, {})) Send(w.channel, w.bytes);
  }

  void ServiceClosing() {
    std::erase_if(closing_, [&](const Closing& c) {
      bool done = now_ >= c.until;
      ENetEvent event;
      while (!done && enet_host_service(c.host, &event, 0) > 0) {
        if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        done = event.type == ENET_EVENT_TYPE_DISCONNECT;
      }
      if (done) enet_host_destroy(c.host);
      return done;
    });
  }

  ENetHost* host_ = nullptr;
  ENetPeer* peer_ = nullptr;
  bool connected_ = false;
  std::vector<Waiting> waiting_;  // sent before the connection was made
  std::optional<std::string> fault_;
  std::vector<Closing> closing_;
  double now_ = 0;
};

}  // namespace

std::unique_ptr<RoomService> NewEnetRoomClient() { return std::make_unique<RoomClient>(std::make_unique<EnetLink>()); }

}  // namespace qf
