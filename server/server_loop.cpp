/*
 * Drives the listeners, the room rules and the directory in repeated passes on one thread.
 * Listeners report connections and data through the ListenerEvents methods, which look the session
 * up in peers_ and pass it to the RoomServer; the rules answer through Send and Drop, which go
 * back to the listener that carries the session. A peer over its backlog is only noted in tooSlow_
 * and dropped once the current step is done. Start must succeed before Run, because a pass needs
 * at least one listener. Run ends with Shutdown, which says goodbye and destroys the listeners.
 */
#include "server/server_loop.h"

#include <arpa/inet.h>

#include <algorithm>

#include "server/directory_worker.h"
#include "server/enet_listener.h"
#include "server/host_port.h"
#include "server/redis_directory.h"
#include "server/ws_listener.h"

namespace qf::server {

namespace {

// An IPv4 address in network order, as text.
std::string HostText(uint32_t host) {
  char ip[INET_ADDRSTRLEN] = "?";
  in_addr a{host};
  inet_ntop(AF_INET, &a, ip, sizeof ip);
  return ip;
}

// Used as a position in byCarrier_, which has two slots, so the carriers passed here must have the
// values 0 and 1.
std::size_t Index(Carrier carrier) { return static_cast<std::size_t>(carrier); }

}  // namespace

// The room server keeps working on *directory_, so directory_ has to stay declared before rooms_:
// it is then built first and destroyed last.
ServerLoop::ServerLoop(ServerOptions options, ServerLog& log, ServerMetrics& metrics, ListenerWrap wrap)
    : options_(std::move(options)),
      log_(log),
      metrics_(metrics),
      wrap_(std::move(wrap)),
      directory_(std::make_unique<MemoryRoomDirectory>()),
      rooms_(std::make_unique<RoomServer>(options_.limits, static_cast<Transport&>(*this), *directory_)) {}

ServerLoop::~ServerLoop() { CloseListeners(); }

void ServerLoop::CloseListeners() {
  while (!listeners_.empty()) listeners_.pop_back();  // the WebSocket side before the ENet host it watches
}

// Takes ownership and makes the listener reachable by carrier. The order of the calls matters:
// Serve waits on the last listener added and takes the descriptor of the first.
Listener& ServerLoop::Add(std::unique_ptr<Listener> listener, Carrier carrier) {
  listener->SetLimits(LimitsOf(options_));
  if (wrap_) listener = wrap_(std::move(listener));
  listeners_.push_back(std::move(listener));
  // Points at the wrapped listener, not the one passed in. The pointer stays good when listeners_
  // grows, since only the owning pointers move.
  byCarrier_[Index(carrier)] = listeners_.back().get();
  return *listeners_.back();
}

// ENet comes first because its real port is known only once it is bound, and the directory may
// have to announce it. A failure returns at once; listeners already added stay until the loop is
// destroyed.
StartError ServerLoop::Start(std::string& error) {
  auto enet = std::make_unique<EnetListener>(static_cast<ListenerEvents&>(*this), metrics_);
  if (StartError e = enet->Start(options_.bind, options_.port, options_.maxPeers, LimitsOf(options_).readLimit, error);
      e != StartError::None)
    return e;
  const uint16_t enetPort = enet->port();
  Add(std::move(enet), Carrier::Enet);
  // Before the directory: it names the listener's port.
  if (StartError e = StartWs(error); e != StartError::None) return e;
  if (StartError e = ShareDirectory(enetPort, error); e != StartError::None) return e;
  // Passes its own options_ back in, so that the room server, which ShareDirectory may have
  // replaced, and each listener end up with the same limits.
  Reconfigure(options_);
  Log(LogLevel::Info,
      LogLine("listening").Add("address", options_.bind + ":" + std::to_string(enetPort)).Add("transport", "enet"));
  if (byCarrier_[Index(Carrier::WebSocket)])
    Log(LogLevel::Info, LogLine("listening").Add("transport", "ws").Add("address", options_.ws));
  return StartError::None;
}

StartError ServerLoop::StartWs(std::string& error) {
  if (options_.ws.empty()) return StartError::None;
  const auto hostPort = SplitHostPort(options_.ws);
  if (!hostPort) {
    error = "--ws \"" + options_.ws + "\" is not HOST:PORT";
    return StartError::BadAddress;
  }
  auto ws = std::make_unique<WsListener>(static_cast<ListenerEvents&>(*this), metrics_);
  if (StartError e = ws->Start(hostPort->first, static_cast<uint16_t>(hostPort->second), error); e != StartError::None)
    return e;
  // With port 0 the system has picked one. Storing it here also lets ShareDirectory announce the
  // real port, and Reconfigure then keeps it.
  options_.ws = hostPort->first + ":" + std::to_string(ws->port());  // as listened on: the log names it
  Add(std::move(ws), Carrier::WebSocket);
  return StartError::None;
}

// Replaces the in-memory directory with one on Redis, or leaves it alone when none is asked for.
// All checks come before the replacement, so a bad address leaves the old directory and rooms in
// place.
StartError ServerLoop::ShareDirectory(uint16_t enetPort, std::string& error) {
  if (options_.directory.empty()) return StartError::None;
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
    // Uses the bound port rather than options_.port, which may be 0: bound to HOST with port 0 and
    // given 40001, the server announces HOST:40001.
    d.publicAddress = options_.bind + ":" + std::to_string(enetPort);
  }
  const bool ws = byCarrier_[Index(Carrier::WebSocket)] != nullptr;
  if (ws) d.publicWsAddress = options_.publicWsAddress;
  if (ws && d.publicWsAddress.empty()) {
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
  // This assignment destroys the old directory, so the room server that refers to it had to go
  // first; a new one is made below on the new directory.
  directory_ = std::make_unique<DirectoryWorker>(
      [&](DirectoryWorker& worker) {
        return std::make_unique<RedisRoomDirectory>(d, [this, &worker](LogLevel level, const std::string& line) {
          // Level and text are captured by value, because the line is a reference that need not
          // outlive this callback.
          worker.ToLoop([this, level, line] { Log(level, LogLine("directory").Add("what", line)); });
        });
      },
      [this](RoomDirectory& worked) {
        // The cast holds because the factory above makes nothing but a RedisRoomDirectory; a
        // change to one needs a change to the other.
        const auto& r = static_cast<const RedisRoomDirectory&>(worked);
        metrics_.Publish(r.counts(), r.Connected());  // the metrics are atomic: any thread may write them
      });
  rooms_ = std::make_unique<RoomServer>(options_.limits, static_cast<Transport&>(*this), *directory_);
  return StartError::None;
}

ConnectionLimits ServerLoop::LimitsOf(const ServerOptions& o) const {
  // Zeroed first, so that no configured proxy gives the address 0.
  in_addr proxy{};
  if (!o.wsProxy.empty()) inet_pton(AF_INET, o.wsProxy.c_str(), &proxy);  // checked with the settings
  // A bit over the message limit, so that the rules can say why.
  return {
      o.handshakeMs,     o.peerTimeoutMs, o.maxHandshakesPerAddress, o.maxPeersPerAddress, o.limits.maxMessageBytes * 2,
      o.maxBacklogBytes, proxy.s_addr};
}

// Takes all the new options, then puts back those that were fixed when the sockets were opened.
void ServerLoop::Reconfigure(const ServerOptions& options) {
  // A full copy, not a reference: Start passes options_ itself, and the assignment below
  // overwrites it.
  const ServerOptions kept = options_;
  options_ = options;
  options_.bind = kept.bind;
  options_.port = kept.port;
  options_.maxPeers = kept.maxPeers;
  options_.ws = kept.ws;
  options_.limits.maxMessageBytes = kept.limits.maxMessageBytes;  // ENet's packet limit is set for it
  rooms_->SetLimits(options_.limits);
  for (auto& listener : listeners_) listener->SetLimits(LimitsOf(options_));
}

void ServerLoop::Run(const volatile std::sig_atomic_t& stop, volatile std::sig_atomic_t& hangup,
                     const std::function<void()>& onHangup) {
  while (!stop) {
    if (hangup) {
      // Cleared before the callback, so that a signal arriving while onHangup runs is kept for the
      // next pass instead of being lost.
      hangup = 0;
      onHangup();
    }
    Serve(5);
    const double now = SteadySeconds();
    // Told before the tick, so that it counts the peers that came or went in this pass's Serve.
    directory_->SetFreeSlots(FreeSlots());
    rooms_->Tick(now);
    KickSlowPeers();
    for (auto& listener : listeners_) listener->Upkeep(now);  // what was held back goes out here
    PublishMetrics(now);
  }
  Shutdown();
}

void ServerLoop::Serve(int ms) {
  for (auto& listener : listeners_) {
    // Each listener gets the wait left by the one before it: if the first turns 5 into 2, the
    // second starts from 2. Flushing before the wait keeps queued messages from sitting through
    // it.
    ms = listener->Patience(ms);
    listener->Flush();
  }
  // The last listener waits, watching the first one's descriptor too.
  listeners_.back()->Wait(ms, listeners_.size() > 1 ? listeners_.front()->Descriptor() : -1);
  for (auto& listener : listeners_) listener->Poll();
}

const char* ServerLoop::RefusalFor(uint32_t host, const std::string& address) {
  const bool full = FreeSlots() <= 0;
  // The lookup adds a zero entry for a new address, which Admit then raises to 1. When the server
  // is full the test stops before it, so refused strangers leave nothing in the map. With a limit
  // of 32, the 33rd connection is refused.
  if (!full && perAddress_[host] < options_.maxPeersPerAddress) return nullptr;
  const char* reason = full ? net::kRefusedServerFull : net::kRefusedAddressLimit;
  ++metrics_.netDrops[static_cast<std::size_t>(full ? NetDrop::Full : NetDrop::AddressLimit)];
  Log(LogLevel::Warn, LogLine("refuse").Add("address", address).Add("reason", reason));
  return reason;
}

// Peers being closed still count until Closed removes them. The result can be zero or less, hence
// the test against <= 0.
int ServerLoop::FreeSlots() const { return options_.maxPeers - static_cast<int>(peers_.size()); }

// Returns 0 together with a reason when refused; real ids start at 1, so the two cannot be
// confused.
SessionId ServerLoop::Admit(Carrier carrier, uint32_t host, const std::string& address, const char*& refusal) {
  refusal = RefusalFor(host, address);
  if (refusal) return 0;
  const SessionId id = nextSession_++;
  ++perAddress_[host];
  // Recorded before OnConnect, because the rules may send to the new session or drop it from
  // within that call, and both look it up here.
  peers_[id] = {byCarrier_[Index(carrier)], carrier, host};
  rooms_->OnConnect(id, HostText(host), address, SteadySeconds(), carrier);
  KickSlowPeers();
  return id;
}

void ServerLoop::Received(SessionId id, const uint8_t* data, std::size_t size, double arrival) {
  auto it = peers_.find(id);
  if (it == peers_.end() || it->second.closing) return;
  // Send attaches this time to whatever the rules send while handling the message. It is reset
  // right after, so that messages sent from a tick or a connect do not carry a stale arrival.
  currentArrival_ = arrival;
  rooms_->OnReceive(id, data, size, arrival);
  currentArrival_ = 0;
  KickSlowPeers();
}

void ServerLoop::Framed(SessionId id, int frames, double arrival) {
  if (auto it = peers_.find(id); it == peers_.end() || it->second.closing) return;
  rooms_->OnFrames(id, frames, arrival);
  KickSlowPeers();
}

void ServerLoop::Broke(SessionId id, const std::string& reason) {
  if (auto it = peers_.find(id); it != peers_.end() && !it->second.closing)
    rooms_->Kick(id, DropKind::Protocol, reason);
}

void ServerLoop::Closed(SessionId id, bool timedOut) {
  auto it = peers_.find(id);
  if (it == peers_.end()) return;
  // Copied, since the entry is erased before its fields are used.
  const Peer peer = it->second;
  peers_.erase(it);
  tooSlow_.erase(id);
  // The count goes when it reaches zero, so the map holds only addresses with a peer.
  if (auto a = perAddress_.find(peer.host); a != perAddress_.end() && --a->second <= 0) perAddress_.erase(a);
  // A closing peer was dropped through the rules, so they hear of a disconnect only for the
  // others.
  if (!peer.closing) {
    if (timedOut) ++metrics_.netDrops[static_cast<std::size_t>(NetDrop::Timeout)];
    rooms_->OnDisconnect(id, timedOut);
  }
  KickSlowPeers();
}

// A different message gets a new buffer and never overwrites the old one, which listeners may
// still be sending from.
std::shared_ptr<const net::Bytes> ServerLoop::Shared(const net::Bytes& message) {
  // The rules hand a message for a whole room one peer at a time: one copy serves them all.
  if (!lastSent_ || *lastSent_ != message) lastSent_ = std::make_shared<const net::Bytes>(message);
  return lastSent_;
}

void ServerLoop::Send(SessionId to, uint8_t channel, const net::Bytes& message) {
  if (tooSlow_.count(to)) return;
  if (auto it = peers_.find(to); it != peers_.end())
    it->second.via->Send(to, {channel, Shared(message), false, currentArrival_});
}

// Only marks the peer and asks its listener to close. The entry keeps its slot and its share of
// the address limit until Closed arrives.
void ServerLoop::Drop(SessionId who, const std::string& reason) {
  auto it = peers_.find(who);
  if (it == peers_.end()) return;
  it->second.closing = true;
  // It would hear the reason only after all it has not taken in: close at once.
  if (tooSlow_.erase(who)) return it->second.via->Abort(who);
  it->second.via->Send(who, {net::kReliableChannel, Shared(net::Encode(net::Refused{reason})), true, 0});
}

void ServerLoop::KickSlowPeers() {
  // Starts from begin() each time because Kick may send to other peers and so put more of them in
  // the set.
  while (!tooSlow_.empty()) {
    const SessionId id = *tooSlow_.begin();
    auto it = peers_.find(id);
    const std::size_t waiting = it != peers_.end() ? it->second.via->Backlog(id) : 0;
    // The rules may call Drop from here, which erases the id from the set; that is why the set is
    // walked by id and not by a held iterator.
    rooms_->Kick(id, DropKind::TooSlow,
                 "was too slow to take in what was sent to it (" + std::to_string(waiting) + " bytes waiting)");
    tooSlow_.erase(id);  // Drop has closed it, or it was already gone
  }
}

void ServerLoop::PublishMetrics(double now) {
  metrics_.lastPassMs = SteadyMillis();
  // The pass time above is written on each pass, the rest at most every half second, since it
  // counts through all peers.
  if (now - publishedAt_ < 0.5) return;
  publishedAt_ = now;
  metrics_.peers = peers_.size();
  metrics_.wsPeers = static_cast<uint64_t>(std::count_if(
      peers_.begin(), peers_.end(), [](const auto& p) { return p.second.carrier == Carrier::WebSocket; }));
  const std::size_t listed = rooms_->ListedRoomCount();
  metrics_.roomsListed = listed;
  // Derived: 7 rooms with 5 listed leaves 2 unlisted.
  metrics_.roomsUnlisted = rooms_->RoomCount() - listed;
  metrics_.Publish(rooms_->Stats());
  metrics_.residentBytes = ResidentBytes();
  metrics_.logLinesDropped = log_.Dropped();
}

void ServerLoop::Log(LogLevel level, const LogLine& line) { log_.Write(level, line); }

void ServerLoop::Shutdown() {
  Log(LogLevel::Info, LogLine("shutting_down").Add("peers", static_cast<uint64_t>(peers_.size())));
  metrics_.lastPassMs = 0;
  const net::Bytes bye = net::Encode(net::Refused{"The server is shutting down."});
  for (auto& listener : listeners_) listener->CloseAll(bye);
  // A short while for the peers to hear it; then the connections are simply gone.
  const double until = SteadySeconds() + 0.5;
  const auto open = [&] {
    return std::any_of(listeners_.begin(), listeners_.end(), [](const auto& l) { return l->Count() > 0; });
  };
  while (open() && SteadySeconds() < until) Serve(10);
  // Only after the last Serve, which needs a listener to wait on.
  CloseListeners();
  Log(LogLevel::Info, LogLine("stopped"));
}

}  // namespace qf::server
