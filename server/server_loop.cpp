#include "server/enet_server.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "server/host_port.h"
#include "server/redis_directory.h"

namespace qf::server {

namespace {

// Slots past the peer limit, so that a connection over it can be told why.
constexpr int kSpareSlots = 16;

// An IPv4 address in network order, as text.
std::string HostText(uint32_t host) {
  char ip[64] = "?";
  ENetAddress a{host, 0};
  enet_address_get_host_ip(&a, ip, sizeof ip);
  return ip;
}

std::string AddressText(const ENetAddress& a) { return HostText(a.host) + ":" + std::to_string(a.port); }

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

}  // namespace

EnetServer::EnetServer(ServerOptions options, ServerLog& log, ServerMetrics& metrics)
    : options_(std::move(options)),
      log_(log),
      metrics_(metrics),
      directory_(std::make_unique<MemoryRoomDirectory>()),
      rooms_(std::make_unique<RoomServer>(options_.limits, static_cast<Transport&>(*this), *directory_)) {}

EnetServer::~EnetServer() {
  ws_.reset();
  if (host_) enet_host_destroy(host_);
  for (auto& [id, c] : peers_) delete c.backlog;
}

double EnetServer::Now() const {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

StartError EnetServer::Start(std::string& error) {
  if (enet_initialize() != 0) {
    error = "the network library could not start";
    return StartError::CannotListen;
  }
  ENetAddress address{};
  if (enet_address_set_host_ip(&address, options_.bind.c_str()) != 0) {
    error = "--bind \"" + options_.bind + "\" is not an IPv4 address";
    return StartError::BadAddress;
  }
  address.port = options_.port;
  const std::string where = options_.bind + ":" + std::to_string(options_.port);
  std::string cause;
  if (StartError e = ProbeBind(address, cause); e != StartError::None) {
    error = "cannot listen on " + where + ": " + cause;
    return e;
  }
  host_ = enet_host_create(&address, static_cast<size_t>(options_.maxPeers + kSpareSlots), net::kChannelCount, 0, 0);
  if (!host_) {
    error = "cannot listen on " + where;
    return StartError::CannotListen;
  }
  // ENet's defaults trust every peer: 32 MiB packets and waiting data, and any
  // number of peers from one address.
  host_->maximumPacketSize = options_.limits.maxMessageBytes * 2;  // a bit over, so the rules can say why
  host_->maximumWaitingData = host_->maximumPacketSize * 4;
  // Before the directory: it names the listener's port.
  if (StartError e = StartWs(error); e != StartError::None) return e;
  if (!options_.directory.empty()) {
    RedisDirectoryOptions d;
    std::optional<RedisAddress> redis = ParseRedisUrl(options_.directory, error);
    if (!redis) return StartError::BadAddress;
    d.address = *redis;
    d.password = options_.directoryPassword;
    d.publicAddress = options_.publicAddress;
    if (d.publicAddress.empty()) {
      if (options_.bind == "0.0.0.0") {
        error = "--directory with --bind 0.0.0.0 needs --public-address: other servers tell games where to go";
        return StartError::BadAddress;
      }
      d.publicAddress = options_.bind + ":" + std::to_string(host_->address.port);
    }
    if (ws_) d.publicWsAddress = options_.publicWsAddress;
    if (ws_ && d.publicWsAddress.empty()) {
      if (options_.ws.starts_with("0.0.0.0:")) {
        error =
            "--directory with --ws 0.0.0.0:PORT needs --public-ws-address: other servers tell games in a "
            "browser where to go";
        return StartError::BadAddress;
      }
      d.publicWsAddress = options_.ws;
    }
    // No session has come yet: the rules start again on the shared directory.
    rooms_.reset();
    auto shared = std::make_unique<RedisRoomDirectory>(
        d, [this](const std::string& line) { Log(LogLevel::Info, LogLine("directory").Add("what", line)); });
    shared_ = shared.get();
    directory_ = std::move(shared);
    rooms_ = std::make_unique<RoomServer>(options_.limits, static_cast<Transport&>(*this), *directory_);
  }
  Reconfigure(options_);
  Log(LogLevel::Info, LogLine("listening")
                          .Add("address", options_.bind + ":" + std::to_string(host_->address.port))
                          .Add("transport", "enet"));
  if (ws_) Log(LogLevel::Info, LogLine("listening").Add("transport", "ws").Add("address", options_.ws));
  return StartError::None;
}

StartError EnetServer::StartWs(std::string& error) {
  if (options_.ws.empty()) return StartError::None;
  const auto hostPort = SplitHostPort(options_.ws);
  if (!hostPort) {
    error = "--ws \"" + options_.ws + "\" is not HOST:PORT";
    return StartError::BadAddress;
  }
  ws_ = std::make_unique<WsListener>(static_cast<WsOwner&>(*this), metrics_);
  ws_->SetOptions(WsOptionsOf(options_));
  bool badAddress = false;
  const uint16_t port = ws_->Start(hostPort->first, static_cast<uint16_t>(hostPort->second), error, badAddress);
  if (port == 0) {
    ws_.reset();
    return badAddress ? StartError::BadAddress : StartError::CannotListen;
  }
  options_.ws = hostPort->first + ":" + std::to_string(port);  // as listened on: the log names it
  return StartError::None;
}

WsOptions EnetServer::WsOptionsOf(const ServerOptions& o) const {
  ENetAddress proxy{};
  if (!o.wsProxy.empty()) enet_address_set_host_ip(&proxy, o.wsProxy.c_str());  // checked with the settings
  // A bit over the message limit, as for ENet, so that the rules can say why.
  return {o.handshakeMs, o.peerTimeoutMs, o.maxHandshakesPerAddress, o.limits.maxMessageBytes * 2, proxy.host};
}

void EnetServer::Reconfigure(const ServerOptions& options) {
  const ServerOptions kept = options_;
  options_ = options;
  options_.bind = kept.bind;
  options_.port = kept.port;
  options_.maxPeers = kept.maxPeers;
  options_.ws = kept.ws;
  options_.limits.maxMessageBytes = kept.limits.maxMessageBytes;  // ENet's packet limit is set for it
  rooms_->SetLimits(options_.limits);
  // One more than the limit reaches the server, so that it can be told why.
  if (host_) host_->duplicatePeers = static_cast<size_t>(options_.maxPeersPerAddress + 1);
  if (ws_) ws_->SetOptions(WsOptionsOf(options_));
}

void EnetServer::Run(const volatile std::sig_atomic_t& stop, volatile std::sig_atomic_t& hangup,
                     const std::function<void()>& onHangup) {
  while (!stop) {
    if (hangup) {
      hangup = 0;
      onHangup();
    }
    HandleEvents();
    const double now = Now();
    directory_->SetFreeSlots(FreeSlots());
    rooms_->Tick(now);
    KickSlowPeers();
    ExpireHandshakes(now);
    SendDue(now);  // what was queued goes out at the start of the next pass
    PublishMetrics(now);
  }
  Shutdown();
}

void EnetServer::HandleEvents() {
  // Waits for the network, but no longer than the next delayed message.
  int waitMs = 5;
  if (!delayed_.empty()) waitMs = std::clamp(static_cast<int>((delayed_.begin()->first - Now()) * 1000), 0, waitMs);
  ENetEvent event;
  int r = Service(event, waitMs);
  // What one pass over the network brought in arrived together, whenever the
  // rules get round to it: the rate limit counts it at this time.
  const double arrival = Now();
  // One pass over the network (it visits every peer slot), then what it brought
  // in: servicing again per event would cost a pass per message.
  for (; r > 0; r = enet_host_check_events(host_, &event)) {
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT:
        OnConnect(event.peer, arrival);
        break;
      case ENET_EVENT_TYPE_RECEIVE: {
        const SessionId id = IdOf(event.peer);
        if (id != 0 && !closing_.count(id)) {
          currentArrival_ = arrival;
          rooms_->OnReceive(id, event.packet->data, event.packet->dataLength, arrival);
          currentArrival_ = 0;
        }
        enet_packet_destroy(event.packet);
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT:
        OnDisconnect(event.peer, event.data);
        break;
      case ENET_EVENT_TYPE_NONE:
        break;
    }
    KickSlowPeers();
  }
}

int EnetServer::Service(ENetEvent& event, int ms) {
  if (!ws_) return enet_host_service(host_, &event, static_cast<enet_uint32>(ms));
  // What the last pass queued goes out before the wait, as enet_host_service would send it; ENet's own
  // time-outs and resends are kept by the bound on the wait.
  enet_host_flush(host_);
  ws_->Wait(host_->socket, ms);
  return enet_host_service(host_, &event, 0);
}

const char* EnetServer::RefusalFor(uint32_t host, const std::string& address) {
  const bool full = FreeSlots() <= 0;
  if (!full && perAddress_[host] < options_.maxPeersPerAddress) return nullptr;
  const char* reason = full ? net::kRefusedServerFull : net::kRefusedAddressLimit;
  ++metrics_.netDrops[static_cast<std::size_t>(full ? NetDrop::Full : NetDrop::AddressLimit)];
  Log(LogLevel::Warn, LogLine("refuse").Add("address", address).Add("reason", reason));
  return reason;
}

int EnetServer::FreeSlots() const { return options_.maxPeers - static_cast<int>(peers_.size() + wsHosts_.size()); }

SessionId EnetServer::Admit(uint32_t host) {
  ++perAddress_[host];
  return nextSession_++;
}

void EnetServer::OnConnect(ENetPeer* peer, double arrival) {
  handshakes_.erase(peer);
  enet_peer_timeout(peer, 0, static_cast<enet_uint32>(options_.peerTimeoutMs),
                    static_cast<enet_uint32>(options_.peerTimeoutMs));
  const std::string address = AddressText(peer->address);
  if (const char* refusal = RefusalFor(peer->address.host, address)) return Refuse(peer, refusal);
  const SessionId id = Admit(peer->address.host);
  peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
  peers_[id] = {peer, peer->address.host, new Backlog{0, 0, false, &metrics_}};
  rooms_->OnConnect(id, HostText(peer->address.host), address, arrival, Carrier::Enet);
}

SessionId EnetServer::WsAdmit(uint32_t host, const std::string& address, const char*& refusal) {
  refusal = RefusalFor(host, address);
  if (refusal) return 0;
  const SessionId id = Admit(host);
  wsHosts_[id] = host;
  rooms_->OnConnect(id, HostText(host), address, Now(), Carrier::WebSocket);
  return id;
}

void EnetServer::WsReceived(SessionId id, const uint8_t* data, std::size_t size) {
  if (closing_.count(id)) return;
  currentArrival_ = Now();
  rooms_->OnReceive(id, data, size, currentArrival_);
  currentArrival_ = 0;
  KickSlowPeers();
}

void EnetServer::WsBroke(SessionId id, const std::string& reason) {
  if (!closing_.count(id)) rooms_->Kick(id, DropKind::Protocol, reason);
}

void EnetServer::WsClosed(SessionId id, bool left) {
  auto it = wsHosts_.find(id);
  if (it == wsHosts_.end()) return;
  const uint32_t host = it->second;
  wsHosts_.erase(it);
  Ended(id, host, !left);
}

void EnetServer::Ended(SessionId id, uint32_t host, bool timedOut) {
  timedOut = timedOut && !closing_.count(id);
  if (timedOut) ++metrics_.netDrops[static_cast<std::size_t>(NetDrop::Timeout)];
  if (!closing_.erase(id)) rooms_->OnDisconnect(id, timedOut);
  tooSlow_.erase(id);
  if (auto a = perAddress_.find(host); a != perAddress_.end() && --a->second <= 0) perAddress_.erase(a);
}

void EnetServer::Refuse(ENetPeer* peer, const char* reason) {
  peer->data = nullptr;
  refused_.insert(peer);
  const net::Bytes bytes = net::Encode(net::Refused{reason});
  ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
  if (enet_peer_send(peer, net::kReliableChannel, packet) != 0) enet_packet_destroy(packet);
  enet_peer_disconnect_later(peer, 0);
}

void EnetServer::OnDisconnect(ENetPeer* peer, uint32_t data) {
  if (refused_.erase(peer)) return;
  const SessionId id = IdOf(peer);
  peer->data = nullptr;
  if (id == 0) return;
  auto it = peers_.find(id);
  if (it == peers_.end()) return;
  // A game that leaves says so; one that went silent timed out.
  Ended(id, it->second.host, data != net::kDisconnectLeaving);
  Backlog* backlog = it->second.backlog;
  if (backlog->packets == 0)
    delete backlog;
  else
    backlog->orphaned = true;  // freed with its last packet
  peers_.erase(it);
}

void EnetServer::ExpireHandshakes(double now) {
  if (now - handshakesCheckedAt_ < 0.1) return;
  handshakesCheckedAt_ = now;
  std::unordered_map<uint32_t, int> perAddress;
  for (ENetPeer* peer = host_->peers; peer < host_->peers + host_->peerCount; ++peer) {
    if (!Handshaking(*peer)) {
      handshakes_.erase(peer);
      continue;
    }
    auto [it, fresh] = handshakes_.try_emplace(peer, peer->connectID, now);
    if (!fresh && it->second.first != peer->connectID) it->second = {peer->connectID, now};  // the slot was reused
    const bool late = now - it->second.second >= options_.handshakeMs / 1000.0;
    if (late || ++perAddress[peer->address.host] > options_.maxHandshakesPerAddress) {
      ++metrics_.netDrops[static_cast<std::size_t>(NetDrop::Handshake)];
      // Said, not just forgotten: a game that had the server's first answer takes itself for connected
      // and would otherwise wait its whole connection timeout before trying again or another server.
      enet_peer_disconnect_now(peer, 0);
      handshakes_.erase(it);
    }
  }
}

void EnetServer::Send(SessionId to, uint8_t channel, const net::Bytes& message) {
  Put({Now() + DelayTo(to), to, channel, message, false, currentArrival_});
}

void EnetServer::Drop(SessionId who, const std::string& reason) {
  closing_.insert(who);
  if (tooSlow_.erase(who)) {
    // It would hear the reason only after all it has not taken in: close at once.
    if (auto it = peers_.find(who); it != peers_.end()) enet_peer_disconnect(it->second.peer, 0);
    if (ws_) ws_->Abort(who);
    return;
  }
  Put({Now() + DelayTo(who), who, net::kReliableChannel, net::Encode(net::Refused{reason}), true, 0});
}

double EnetServer::DelayTo(SessionId to) const {
  const int ms = to % 2 == 0 && options_.delayEvenMs >= 0 ? options_.delayEvenMs : options_.delayMs;
  return ms / 1000.0;
}

void EnetServer::Put(const Outgoing& o) {
  // Each connection's messages wait alike, so its order stays.
  if (o.due > Now())
    delayed_.emplace(o.due, o);
  else
    Transmit(o);
}

void EnetServer::OnPacketFreed(ENetPacket* packet) {
  auto* backlog = static_cast<Backlog*>(packet->userData);
  backlog->bytes -= packet->dataLength;
  backlog->metrics->backlogBytes -= packet->dataLength;
  if (--backlog->packets == 0 && backlog->orphaned) delete backlog;
}

void EnetServer::Transmit(const Outgoing& o) {
  if (tooSlow_.count(o.to)) return;
  auto it = peers_.find(o.to);
  if (it == peers_.end()) return TransmitWs(o);
  Backlog& backlog = *it->second.backlog;
  if (!o.drop && backlog.bytes + o.bytes.size() > options_.maxBacklogBytes) {
    tooSlow_.insert(o.to);  // dropped once the step that sent this is over
    return;
  }
  ENetPacket* packet = enet_packet_create(o.bytes.data(), o.bytes.size(),
                                          o.channel == net::kStateChannel ? 0 : ENET_PACKET_FLAG_RELIABLE);
  packet->userData = &backlog;
  packet->freeCallback = OnPacketFreed;
  backlog.bytes += packet->dataLength;
  ++backlog.packets;
  metrics_.backlogBytes += packet->dataLength;
  Counted(o);
  if (enet_peer_send(it->second.peer, o.channel, packet) != 0) enet_packet_destroy(packet);
  // Waits for what is queued to be delivered; a peer that never answers is timed out.
  if (o.drop) enet_peer_disconnect_later(it->second.peer, 0);
}

void EnetServer::TransmitWs(const Outgoing& o) {
  if (!wsHosts_.count(o.to)) return;
  if (!ws_->Send(o.to, o.bytes, options_.maxBacklogBytes, o.drop)) {
    tooSlow_.insert(o.to);
    return;
  }
  Counted(o);
}

void EnetServer::Counted(const Outgoing& o) {
  ++metrics_.messagesOut;
  metrics_.bytesOut += o.bytes.size();
  if (o.arrival > 0) metrics_.ObserveLatency(Now() - o.arrival);
}

void EnetServer::KickSlowPeers() {
  while (!tooSlow_.empty()) {
    const SessionId id = *tooSlow_.begin();
    auto it = peers_.find(id);
    const std::size_t waiting = it != peers_.end() ? it->second.backlog->bytes : ws_ ? ws_->Backlog(id) : 0;
    rooms_->Kick(id, DropKind::TooSlow,
                 "was too slow to take in what was sent to it (" + std::to_string(waiting) + " bytes waiting)");
    tooSlow_.erase(id);  // Drop has closed it, or it was already gone
  }
}

void EnetServer::SendDue(double now) {
  while (!delayed_.empty() && delayed_.begin()->first <= now) {
    Transmit(delayed_.begin()->second);
    delayed_.erase(delayed_.begin());
  }
}

void EnetServer::PublishMetrics(double now) {
  metrics_.lastPassMs = SteadyMillis();
  if (now - publishedAt_ < 0.5) return;
  publishedAt_ = now;
  metrics_.peers = peers_.size() + wsHosts_.size();
  metrics_.wsPeers = wsHosts_.size();
  const std::size_t listed = rooms_->ListedRoomCount();
  metrics_.roomsListed = listed;
  metrics_.roomsUnlisted = rooms_->RoomCount() - listed;
  metrics_.Publish(rooms_->Stats());
  if (shared_) metrics_.Publish(shared_->counts(), shared_->Connected());
  metrics_.residentBytes = ResidentBytes();
  metrics_.logLinesDropped = log_.Dropped();
}

void EnetServer::Log(LogLevel level, const LogLine& line) { log_.Write(level, line); }

void EnetServer::Shutdown() {
  Log(LogLevel::Info, LogLine("shutting_down").Add("peers", static_cast<uint64_t>(peers_.size() + wsHosts_.size())));
  metrics_.lastPassMs = 0;
  const net::Bytes bye = net::Encode(net::Refused{"The server is shutting down."});
  for (auto& [id, c] : peers_) {
    ENetPacket* packet = enet_packet_create(bye.data(), bye.size(), ENET_PACKET_FLAG_RELIABLE);
    if (enet_peer_send(c.peer, net::kReliableChannel, packet) != 0) enet_packet_destroy(packet);
    enet_peer_disconnect_later(c.peer, 0);
  }
  if (ws_) ws_->CloseAll(bye);
  // A short while for the peers to hear it; then the connections are simply gone.
  const double until = Now() + 0.5;
  ENetEvent event;
  std::size_t open = peers_.size();
  while ((open > 0 || (ws_ && ws_->Count() > 0)) && Now() < until) {
    if (Service(event, 10) <= 0) continue;
    if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    if (event.type == ENET_EVENT_TYPE_DISCONNECT && event.peer->data) --open;
  }
  ws_.reset();
  enet_host_destroy(host_);  // frees the packets still held, and with them the orphaned backlogs
  host_ = nullptr;
  Log(LogLevel::Info, LogLine("stopped"));
}

}  // namespace qf::server
