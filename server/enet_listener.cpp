#include "server/enet_listener.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qf::server {

namespace {

// Slots past the peer limit, so that a connection over it can be told why.
constexpr int kSpareSlots = 16;
// The most slots one host has: ENet numbers its peers in 12 bits. Past them, peers come over WebSocket.
constexpr int kMostSlots = 4095;
// How long the host is still serviced after its last datagram with no peer taken in: a handshake under
// way resends, or is expired, within the handshake time.
constexpr double kQuietMarginSeconds = 0.5;

std::string AddressText(const ENetAddress& a) {
  char ip[64] = "?";
  enet_address_get_host_ip(&a, ip, sizeof ip);
  return std::string(ip) + ":" + std::to_string(a.port);
}

SessionId IdOf(const ENetPeer* peer) { return static_cast<SessionId>(reinterpret_cast<uintptr_t>(peer->data)); }

bool Handshaking(const ENetPeer& peer) {
  return peer.state >= ENET_PEER_STATE_CONNECTING && peer.state <= ENET_PEER_STATE_CONNECTION_SUCCEEDED;
}

// ENet reports only that it could not make its socket: binding one first tells the cause.
StartError ProbeBind(const ENetAddress& address, std::string& error) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return StartError::None;  // ENet will say what it can
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(address.port);
  a.sin_addr.s_addr = address.host;
  const int result = bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  const int cause = errno;
  close(fd);
  if (result == 0) return StartError::None;
  error = std::strerror(cause);
  return cause == EADDRNOTAVAIL || cause == EINVAL || cause == EACCES ? StartError::BadAddress
                                                                      : StartError::CannotListen;
}

void SendReliably(ENetPeer* peer, const net::Bytes& bytes) {
  ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
  if (enet_peer_send(peer, net::kReliableChannel, packet) != 0) enet_packet_destroy(packet);
}

}  // namespace

EnetListener::EnetListener(ListenerEvents& events, ServerMetrics& metrics) : events_(events), metrics_(metrics) {}

EnetListener::~EnetListener() {
  if (host_) enet_host_destroy(host_);  // frees the packets still held, and with them the orphaned backlogs
  for (auto& [id, c] : peers_) delete c.backlog;
}

StartError EnetListener::Start(const std::string& bind, uint16_t port, int maxPeers, std::size_t packetLimit,
                               std::string& error) {
  if (enet_initialize() != 0) {
    error = "the network library could not start";
    return StartError::CannotListen;
  }
  ENetAddress address{};
  if (enet_address_set_host_ip(&address, bind.c_str()) != 0) {
    error = "--bind \"" + bind + "\" is not an IPv4 address";
    return StartError::BadAddress;
  }
  address.port = port;
  const std::string where = bind + ":" + std::to_string(port);
  std::string cause;
  if (StartError e = ProbeBind(address, cause); e != StartError::None) {
    error = "cannot listen on " + where + ": " + cause;
    return e;
  }
  const int slots = std::min(maxPeers + kSpareSlots, kMostSlots);
  // Below that, the server's own peer limit turns the next one away first.
  if (slots == kMostSlots) takesAtMost_ = static_cast<std::size_t>(slots - kSpareSlots);
  host_ = enet_host_create(&address, static_cast<size_t>(slots), net::kChannelCount, 0, 0);
  if (!host_) {
    error = "cannot listen on " + where;
    return StartError::CannotListen;
  }
  // ENet's defaults trust every peer: 32 MiB packets and waiting data, and any
  // number of peers from one address.
  host_->maximumPacketSize = packetLimit;
  host_->maximumWaitingData = host_->maximumPacketSize * 4;
  SetLimits(limits_);
  return StartError::None;
}

uint16_t EnetListener::port() const { return host_->address.port; }

void EnetListener::SetLimits(const ConnectionLimits& limits) {
  limits_ = limits;
  // One more than the limit reaches the server, so that it can be told why.
  if (host_) host_->duplicatePeers = static_cast<size_t>(limits_.maxPeersPerAddress + 1);
}

// What the last pass queued goes out before the wait, as enet_host_service would send it; ENet's own
// time-outs and resends are kept by the bound on the wait.
void EnetListener::Flush() {
  if (!Quiet(SteadySeconds())) enet_host_flush(host_);
}

bool EnetListener::Quiet(double now) const {
  return peers_.empty() && refused_.empty() && now - trafficAt_ > limits_.handshakeMs / 1000.0 + kQuietMarginSeconds;
}

bool EnetListener::Idle(double now) {
  if (!Quiet(now)) return false;
  pollfd fd{Descriptor(), POLLIN, 0};
  if (::poll(&fd, 1, 0) == 0) return true;
  trafficAt_ = now;
  return false;
}

int EnetListener::Descriptor() const { return static_cast<int>(host_->socket); }

void EnetListener::Wait(int ms, int also) {
  if (ms <= 0) return;
  pollfd fds[] = {{Descriptor(), POLLIN, 0}, {also, POLLIN, 0}};
  ::poll(fds, also >= 0 ? 2 : 1, ms);
}

void EnetListener::Poll() {
  ENetEvent event;
  // What one pass over the network brought in arrived together, whenever the
  // rules get round to it: the rate limit counts it at this time.
  const double arrival = SteadySeconds();
  // Servicing visits every slot: with no one taken in and nothing come, there is nothing to do.
  if (Idle(arrival)) return;
  // One pass over the network (it visits every peer slot), then what it brought
  // in: servicing again per event would cost a pass per message.
  for (int r = enet_host_service(host_, &event, 0); r > 0; r = enet_host_check_events(host_, &event)) {
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT:
        if (!closingAll_) OnConnect(event.peer);
        break;
      case ENET_EVENT_TYPE_RECEIVE: {
        const SessionId id = IdOf(event.peer);
        if (id != 0 && !closingAll_) events_.Received(id, event.packet->data, event.packet->dataLength, arrival);
        enet_packet_destroy(event.packet);
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT:
        OnDisconnect(event.peer, event.data);
        break;
      case ENET_EVENT_TYPE_NONE:
        break;
    }
    trafficAt_ = arrival;
  }
}

void EnetListener::OnConnect(ENetPeer* peer) {
  handshakes_.erase(peer);
  enet_peer_timeout(peer, 0, static_cast<enet_uint32>(limits_.peerTimeoutMs),
                    static_cast<enet_uint32>(limits_.peerTimeoutMs));
  const char* refusal = nullptr;
  if (peers_.size() >= takesAtMost_) {
    ++metrics_.netDrops[static_cast<std::size_t>(NetDrop::Full)];
    events_.Log(LogLevel::Warn, LogLine("refuse")
                                    .Add("address", AddressText(peer->address))
                                    .Add("reason", net::kRefusedServerFull)
                                    .Add("transport", "enet"));
    return Refuse(peer, net::kRefusedServerFull);
  }
  const SessionId id = events_.Admit(Carrier::Enet, peer->address.host, AddressText(peer->address), refusal);
  if (id == 0) return Refuse(peer, refusal);
  peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
  peers_[id] = {peer, new PacketBacklog{0, 0, false, &metrics_}};
}

void EnetListener::Refuse(ENetPeer* peer, const char* reason) {
  peer->data = nullptr;
  refused_.insert(peer);
  SendReliably(peer, net::Encode(net::Refused{reason ? reason : ""}));
  enet_peer_disconnect_later(peer, 0);
}

void EnetListener::OnDisconnect(ENetPeer* peer, uint32_t data) {
  if (refused_.erase(peer)) return;
  const SessionId id = IdOf(peer);
  peer->data = nullptr;
  auto it = id == 0 ? peers_.end() : peers_.find(id);
  if (it == peers_.end()) return;
  PacketBacklog* backlog = it->second.backlog;
  if (backlog->packets == 0)
    delete backlog;
  else
    backlog->orphaned = true;  // freed with its last packet
  peers_.erase(it);
  // A game that leaves says so; one that went silent timed out.
  if (!closingAll_) events_.Closed(id, data != net::kDisconnectLeaving);
}

void EnetListener::Upkeep(double now) {
  ExpireHandshakes(now);
  ExpireSilent(now);
}

void EnetListener::ExpireSilent(double now) {
  // ENet's own time-out waits for its backed-off resends: a peer gone silent
  // would hold its seat seconds past the limit, and its room-mates with it.
  if (now - silentCheckedAt_ < 0.1) return;
  silentCheckedAt_ = now;
  std::vector<ENetPeer*> silent;
  for (const auto& [id, connection] : peers_) {
    // On ENet's wrapping millisecond clock; a receive stamped after this pass's start is not silence.
    const enet_uint32 since = host_->serviceTime - connection.peer->lastReceiveTime;
    if (connection.peer->state == ENET_PEER_STATE_CONNECTED && since < 0x80000000u &&
        since >= static_cast<enet_uint32>(limits_.peerTimeoutMs))
      silent.push_back(connection.peer);
  }
  for (ENetPeer* peer : silent) {
    OnDisconnect(peer, 0);
    enet_peer_reset(peer);
  }
}

void EnetListener::ExpireHandshakes(double now) {
  if (now - handshakesCheckedAt_ < 0.1 || Quiet(now)) return;
  handshakesCheckedAt_ = now;
  std::unordered_map<uint32_t, int> perAddress;
  for (ENetPeer* peer = host_->peers; peer < host_->peers + host_->peerCount; ++peer) {
    if (!Handshaking(*peer)) {
      handshakes_.erase(peer);
      continue;
    }
    auto [it, fresh] = handshakes_.try_emplace(peer, peer->connectID, now);
    if (!fresh && it->second.first != peer->connectID) it->second = {peer->connectID, now};  // the slot was reused
    const bool late = now - it->second.second >= limits_.handshakeMs / 1000.0;
    if (late || ++perAddress[peer->address.host] > limits_.maxHandshakesPerAddress) {
      ++metrics_.netDrops[static_cast<std::size_t>(NetDrop::Handshake)];
      // Said, not just forgotten: a game that had the server's first answer takes itself for connected
      // and would otherwise wait its whole connection timeout before trying again or another server.
      enet_peer_disconnect_now(peer, 0);
      handshakes_.erase(it);
    }
  }
}

void EnetListener::OnPacketFreed(ENetPacket* packet) {
  auto* backlog = static_cast<PacketBacklog*>(packet->userData);
  backlog->bytes -= packet->dataLength;
  backlog->metrics->backlogBytes -= packet->dataLength;
  if (--backlog->packets == 0 && backlog->orphaned) delete backlog;
}

void EnetListener::Send(SessionId to, const Outgoing& o) {
  auto it = peers_.find(to);
  if (it == peers_.end()) return;
  PacketBacklog& backlog = *it->second.backlog;
  if (!o.thenClose && backlog.bytes + o.bytes->size() > limits_.maxBacklogBytes) return events_.Overflowed(to);
  ENetPacket* packet = enet_packet_create(o.bytes->data(), o.bytes->size(),
                                          o.channel == net::kStateChannel ? 0 : ENET_PACKET_FLAG_RELIABLE);
  packet->userData = &backlog;
  packet->freeCallback = OnPacketFreed;
  backlog.bytes += packet->dataLength;
  ++backlog.packets;
  metrics_.backlogBytes += packet->dataLength;
  CountSent(metrics_, o);
  if (enet_peer_send(it->second.peer, o.channel, packet) != 0) enet_packet_destroy(packet);
  // Waits for what is queued to be delivered; a peer that never answers is timed out.
  if (o.thenClose) enet_peer_disconnect_later(it->second.peer, 0);
}

void EnetListener::Abort(SessionId id) {
  if (auto it = peers_.find(id); it != peers_.end()) enet_peer_disconnect(it->second.peer, 0);
}

std::size_t EnetListener::Backlog(SessionId id) const {
  auto it = peers_.find(id);
  return it == peers_.end() ? 0 : it->second.backlog->bytes;
}

void EnetListener::CloseAll(const net::Bytes& bye) {
  closingAll_ = true;
  for (auto& [id, c] : peers_) {
    SendReliably(c.peer, bye);
    enet_peer_disconnect_later(c.peer, 0);
  }
}

}  // namespace qf::server
