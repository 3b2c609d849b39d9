#include "server/enet_server.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace qf::server {

namespace {

std::string AddressText(const ENetAddress& a) {
  char ip[64] = "?";
  enet_address_get_host_ip(&a, ip, sizeof ip);
  return std::string(ip) + ":" + std::to_string(a.port);
}

SessionId IdOf(const ENetPeer* peer) { return static_cast<SessionId>(reinterpret_cast<uintptr_t>(peer->data)); }

}  // namespace

EnetServer::EnetServer(ServerOptions options, std::ostream& log)
    : options_(std::move(options)), log_(log), rooms_(options_.limits, *this, directory_) {}

EnetServer::~EnetServer() {
  if (host_) enet_host_destroy(host_);
}

double EnetServer::Now() const {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool EnetServer::Start(std::string& error) {
  if (enet_initialize() != 0) {
    error = "the network library could not start";
    return false;
  }
  ENetAddress address{};
  if (enet_address_set_host_ip(&address, options_.bind.c_str()) != 0) {
    error = "--bind \"" + options_.bind + "\" is not an IPv4 address";
    return false;
  }
  address.port = options_.port;
  host_ = enet_host_create(&address, static_cast<size_t>(options_.maxPeers), net::kChannelCount, 0, 0);
  if (!host_) {
    error = "cannot listen on " + options_.bind + ":" + std::to_string(options_.port) +
            " (is another server using the port?)";
    return false;
  }
  // ENet's defaults trust every peer: 32 MiB packets and waiting data, and any
  // number of peers from one address.
  host_->maximumPacketSize = options_.limits.maxMessageBytes * 2;  // a bit over, so the rules can say why
  host_->maximumWaitingData = host_->maximumPacketSize * 4;
  host_->duplicatePeers = static_cast<size_t>(options_.maxPeersPerAddress);
  Log("listening on " + options_.bind + ":" + std::to_string(host_->address.port));
  return true;
}

void EnetServer::Run(const volatile std::sig_atomic_t& stop) {
  while (!stop) {
    HandleEvents(Now());
    rooms_.Tick(Now());
    SendDue(Now());  // what was queued goes out at the start of the next pass
  }
  Shutdown();
}

void EnetServer::HandleEvents(double now) {
  // Waits for the network, but no longer than the next delayed message.
  int waitMs = 5;
  if (!delayed_.empty()) waitMs = std::clamp(static_cast<int>((delayed_.begin()->first - now) * 1000), 0, waitMs);
  ENetEvent event;
  // One pass over the network (it visits every peer slot), then what it brought
  // in: servicing again per event would cost a pass per message.
  for (int r = enet_host_service(host_, &event, static_cast<enet_uint32>(waitMs)); r > 0;
       r = enet_host_check_events(host_, &event)) {
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        const SessionId id = nextSession_++;
        event.peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
        enet_peer_timeout(event.peer, 0, static_cast<enet_uint32>(options_.peerTimeoutMs),
                          static_cast<enet_uint32>(options_.peerTimeoutMs));
        peers_[id] = event.peer;
        rooms_.OnConnect(id, AddressText(event.peer->address), Now());
        break;
      }
      case ENET_EVENT_TYPE_RECEIVE: {
        const SessionId id = IdOf(event.peer);
        if (!closing_.count(id)) rooms_.OnReceive(id, event.packet->data, event.packet->dataLength, Now());
        enet_packet_destroy(event.packet);
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT: {
        const SessionId id = IdOf(event.peer);
        if (!closing_.erase(id)) rooms_.OnDisconnect(id);
        peers_.erase(id);
        event.peer->data = nullptr;
        break;
      }
      case ENET_EVENT_TYPE_NONE:
        break;
    }
  }
}

double EnetServer::DelayTo(SessionId to) const {
  const int ms = to % 2 == 0 && options_.delayEvenMs >= 0 ? options_.delayEvenMs : options_.delayMs;
  return ms / 1000.0;
}

void EnetServer::Send(SessionId to, uint8_t channel, const net::Bytes& message) {
  Put({Now() + DelayTo(to), to, channel, message, false});
}

void EnetServer::Drop(SessionId who, const std::string& reason) {
  closing_.insert(who);
  Put({Now() + DelayTo(who), who, net::kReliableChannel, net::Encode(net::Refused{reason}), true});
}

void EnetServer::Put(const Outgoing& o) {
  // Each connection's messages wait alike, so its order stays.
  if (o.due > Now())
    delayed_.emplace(o.due, o);
  else
    Transmit(o);
}

void EnetServer::Transmit(const Outgoing& o) {
  auto it = peers_.find(o.to);
  if (it == peers_.end()) return;
  ENetPacket* packet = enet_packet_create(o.bytes.data(), o.bytes.size(),
                                          o.channel == net::kStateChannel ? 0 : ENET_PACKET_FLAG_RELIABLE);
  if (enet_peer_send(it->second, o.channel, packet) != 0) enet_packet_destroy(packet);
  // Waits for what is queued to be delivered; a peer that never answers is timed out.
  if (o.drop) enet_peer_disconnect_later(it->second, 0);
}

void EnetServer::SendDue(double now) {
  while (!delayed_.empty() && delayed_.begin()->first <= now) {
    Transmit(delayed_.begin()->second);
    delayed_.erase(delayed_.begin());
  }
}

void EnetServer::Log(const std::string& line) { log_ << "quickfive-server: " << line << std::endl; }

void EnetServer::Shutdown() {
  Log("shutting down");
  const net::Bytes bye = net::Encode(net::Refused{"The server is shutting down."});
  for (auto& [id, peer] : peers_) {
    ENetPacket* packet = enet_packet_create(bye.data(), bye.size(), ENET_PACKET_FLAG_RELIABLE);
    if (enet_peer_send(peer, net::kReliableChannel, packet) != 0) enet_packet_destroy(packet);
    enet_peer_disconnect_later(peer, 0);
  }
  // A short while for the peers to hear it; then the connections are simply gone.
  const double until = Now() + 0.5;
  ENetEvent event;
  while (!peers_.empty() && Now() < until) {
    if (enet_host_service(host_, &event, 10) <= 0) continue;
    if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    if (event.type == ENET_EVENT_TYPE_DISCONNECT) peers_.erase(IdOf(event.peer));
  }
  enet_host_destroy(host_);
  host_ = nullptr;
  Log("stopped");
}

}  // namespace qf::server
