#include "platform/room_wire/room_client.h"

#include <type_traits>
#include <utility>
#include <variant>

namespace qf {

namespace {

// From asking to connect to the server's welcome.
constexpr double kWelcomeSeconds = 8.0;
// A server may send a search on to another this many times; one that sends it
// further is sending the game round, not to a room.
constexpr int kMovesPerSearch = 3;
// How long a lost seat is tried for: as long as a server keeps it by default.
constexpr double kResumeSeconds = 20.0;
// Between two attempts to take the seat back.
constexpr double kResumeRetrySeconds = 0.5;
// An attempt that has not got the seat back this soon is given up for the next,
// with a goodbye that would end a seat it got meanwhile: as long as a welcome may take.
constexpr double kResumeAttemptSeconds = kWelcomeSeconds;

bool ByNumber(const PeerInfo& a, const PeerInfo& b) { return a.number < b.number; }

net::CopyRecord RecordOf(const NetworkCopy& c) {
  return {c.id,
          c.templateName,
          c.owner,
          {c.position.x, c.position.y, c.position.z},
          {c.rotation.x, c.rotation.y, c.rotation.z, c.rotation.w}};
}

NetworkCopy CopyOf(const net::CopyRecord& r) {
  return {r.id,
          r.templateName,
          r.owner,
          {r.position[0], r.position[1], r.position[2]},
          {r.rotation[0], r.rotation[1], r.rotation[2], r.rotation[3]}};
}

}  // namespace

RoomClient::RoomClient(std::unique_ptr<net::RoomLink> link) : link_(std::move(link)) {}

// A leave for the others, told to no one here.
RoomClient::~RoomClient() { link_->Close(); }

bool RoomClient::ConnectUsingSettings(const RoomSettings& s) {
  if (connecting_ || connected_ || s.server.empty() || s.appId.empty()) return false;
  settings_ = s;
  helloNickname_ = nickname_;
  fallbacks_ = s.fallbackServers;
  moveTicket_.clear();
  returning_ = false;
  if (!OpenTo(s.server)) return false;
  connecting_ = true;
  return true;
}

bool RoomClient::OpenTo(const std::string& server) {
  ++generation_;
  server_ = server;
  welcomeBy_.reset();
  if (!link_->Open(server, now_)) return false;
  Send(net::Hello{net::kProtocolVersion, settings_.appId, settings_.appVersion, helloNickname_});
  return true;
}

void RoomClient::CloseLink() {
  ++generation_;
  link_->Close();
}

void RoomClient::Reopen(const std::string& server) {
  CloseLink();
  if (!OpenTo(server)) Lost("cannot open a connection to the server " + server);
}

void RoomClient::Disconnect() {
  if (!connecting_ && !connected_) return;
  CloseLink();
  ResetView();
  owesDisconnectNotice_ = true;
}

void RoomClient::Poll(double nowSeconds) {
  if (polling_) return;
  polling_ = true;
  now_ = std::max(now_, nowSeconds);
  if (std::exchange(owesDisconnectNotice_, false)) Disconnected("disconnected by the client", false);
  const uint64_t generation = generation_;
  for (const net::LinkEvent& event : link_->Poll(now_)) {
    if (generation != generation_) break;  // the rest belonged to a connection a notification ended
    Handle(event);
  }
  if (generation == generation_ && connecting_) CheckWelcomeTime();
  if (generation == generation_ && reconnecting_) PollResume();
  polling_ = false;
}

void RoomClient::Handle(const net::LinkEvent& event) {
  // A device between networks may fail to find the server for a moment.
  if (event.closed && reconnecting_) return RetryResume();
  if (event.closed) return event.fault.empty() ? ConnectionEnded() : Lost(event.fault);
  const net::Decoded d = net::Decode(event.bytes);
  if (!d.message) return Lost("the server sent a message this game cannot read");
  Deliver(*d.message);
}

void RoomClient::CheckWelcomeTime() {
  if (!welcomeBy_)
    welcomeBy_ = now_ + kWelcomeSeconds;
  else if (now_ > *welcomeBy_)
    Lost("the server " + server_ + " did not answer in time");
}

void RoomClient::ConnectionEnded() {
  if (MoveFailed()) return;
  if (inRoom_ && !resumeToken_.empty()) return StartResume();
  if (!connected_ && !fallbacks_.empty()) {
    const std::string next = fallbacks_.front();
    fallbacks_.erase(fallbacks_.begin());
    return Reopen(next);
  }
  Lost(connected_ && server_ == settings_.server ? "lost the connection to the server"
                                                 : "cannot reach the server " + server_);
}

bool RoomClient::MoveFailed() {
  // Once: a server that cannot be reached on the way back ends the connection.
  if (moveTicket_.empty()) return false;
  moveTicket_.clear();
  returning_ = true;
  Reopen(std::exchange(moveFrom_, {}));
  return true;
}

void RoomClient::Lost(const std::string& reason) {
  CloseLink();
  Disconnected(reason);
}

void RoomClient::Send(const net::Message& message, uint8_t channel) { link_->Send(channel, net::Encode(message)); }

bool RoomClient::Request(const net::Message& message) {
  pending_ = true;
  Send(message);
  return true;
}

void RoomClient::StartResume() {
  CloseLink();
  reconnecting_ = true;
  resumeUntil_ = now_ + kResumeSeconds;
  Notify([](RoomListener& l) { l.OnReconnecting(); });
  if (reconnecting_ && !OpenTo(server_)) Lost("cannot open a connection to the server " + server_);
}

void RoomClient::RetryResume() {
  CloseLink();
  resyncing_ = false;
  if (now_ >= resumeUntil_) return Lost("lost the connection to the server");
  retryAt_ = now_ + kResumeRetrySeconds;
}

void RoomClient::PollResume() {
  if (retryAt_) {
    if (now_ < *retryAt_) return;
    retryAt_.reset();
    if (!OpenTo(server_)) return Lost("cannot open a connection to the server " + server_);
    welcomeBy_ = now_ + kResumeAttemptSeconds;
  } else if (welcomeBy_ && now_ > *welcomeBy_) {
    RetryResume();
  } else if (!welcomeBy_) {
    welcomeBy_ = now_ + kResumeAttemptSeconds;
  }
}

bool RoomClient::JoinRandomRoom(int maxPlayers) {
  if (!CanRequestRoom() || maxPlayers < 0 || maxPlayers > RoomLimits::kMaxPlayers) return false;
  searchSize_ = maxPlayers;
  movesFollowed_ = 0;
  return Request(net::JoinRandom{{}, searchSize_});
}

bool RoomClient::CreateRoom(const RoomOptions& o) {
  if (!CanRequestRoom() || o.maxPlayers < 0 || o.maxPlayers > RoomLimits::kMaxPlayers) return false;
  return Request(net::CreateRoom{o.maxPlayers, o.keepOnLeave, o.isVisible, o.isOpen, o.friendCode});
}

bool RoomClient::JoinNamedRoom(const std::string& name) {
  if (!CanRequestRoom() || name.empty() || name.size() > RoomLimits::kMaxText) return false;
  searchSize_ = 0;  // a friend's room is of the size its maker chose
  movesFollowed_ = 0;
  return Request(net::JoinNamed{name});
}

NetId RoomClient::Instantiate(const std::string& templateName, Vec3 position, Quat rotation) {
  if (!CanUseRoom() || templateName.empty() || templateName.size() > RoomLimits::kMaxText ||
      nextCopy_ + 1 >= kNetIdsPerPeer)
    return 0;
  const NetworkCopy copy{local_ * kNetIdsPerPeer + ++nextCopy_, templateName, local_, position, rotation};
  // The others first: a call made from inside the local OnNetworkCopy must reach them after it.
  Send(net::Copy{RecordOf(copy)});
  copies_.insert(copy.id);
  if (objects_) objects_->OnNetworkCopy(copy);
  return copy.id;
}

bool RoomClient::Rpc(NetId object, const std::string& method, RpcTarget target, RpcArgs args) {
  if (!CanUseRoom() || !FitsRoomLimits(method, args)) return false;
  Send(net::Call{object, method, target, args, local_, host_});
  if ((target == RpcTarget::All || (target == RpcTarget::Host && IsHost())) && objects_)
    objects_->OnRpc(object, method, args, local_);
  return true;
}

bool RoomClient::SendObservedState(NetId object, std::vector<uint8_t> state) {
  if (!CanUseRoom() || state.size() > RoomLimits::kMaxObservedState) return false;
  Send(net::State{object, std::move(state), local_}, net::kStateChannel);
  return true;
}

void RoomClient::Deliver(const net::Message& message) {
  std::visit(
      [&](const auto& m) {
        using T = std::decay_t<decltype(m)>;
        RoomObjects* o = objects_;
        if constexpr (std::is_same_v<T, net::Welcome>) {
          if (reconnecting_) return Send(net::Resume{resumeToken_});
          if (moveTicket_.empty() && !std::exchange(returning_, false)) return Connected();
          Send(net::JoinRandom{std::exchange(moveTicket_, {}), searchSize_});
          Notify([&](RoomListener& l) { l.OnMoved(server_); });
        } else if constexpr (std::is_same_v<T, net::Move>) {
          // The seat is kept by another server of the same directory.
          if (reconnecting_) return Reopen(m.address);
          // A join under way is moved, or a game alone in its room (to one waiting
          // elsewhere); the join goes on at the other server.
          if (!connected_ || (inRoom_ && peers_.size() > 1) || m.ticket.empty())
            return Lost("the server sent the game away unasked");
          if (++movesFollowed_ > kMovesPerSearch)
            return Lost("the server sent the game away again and again instead of to a room");
          if (inRoom_) LeaveRoomView();
          moveTicket_ = m.ticket;
          moveFrom_ = server_;
          Reopen(m.address);
        } else if constexpr (std::is_same_v<T, net::Refused>) {
          if (MoveFailed()) return;
          Lost(m.reason);  // the server closes the connection next; no need to wait for it
        } else if constexpr (std::is_same_v<T, net::JoinFailed>) {
          if (reconnecting_) return Lost("the server no longer kept this game's seat");
          pending_ = false;
          Notify([&](RoomListener& l) { l.OnJoinRandomFailed(m.code, m.message); });
        } else if constexpr (std::is_same_v<T, net::CreateFailed>) {
          pending_ = false;
          Notify([&](RoomListener& l) { l.OnCreateRoomFailed(m.code, m.message); });
        } else if constexpr (std::is_same_v<T, net::Joined>) {
          if (m.resumed != reconnecting_) return Lost("the server sent a seat this game did not ask for");
          m.resumed ? Resumed(m) : Joined(m);
        } else if constexpr (std::is_same_v<T, net::PeerAway>) {
          PeerAway(m.peer);
        } else if constexpr (std::is_same_v<T, net::PeerBack>) {
          PeerBack(m.peer);
        } else if constexpr (std::is_same_v<T, net::PeerEntered>) {
          PeerEntered(m.peer);
        } else if constexpr (std::is_same_v<T, net::PeerLeft>) {
          PeerLeft(m.peer);
        } else if constexpr (std::is_same_v<T, net::HostChanged>) {
          host_ = m.peer.number;
          Notify([&](RoomListener& l) { l.OnHostChanged(m.peer); });
        } else if constexpr (std::is_same_v<T, net::Copy>) {
          CopyArrived(m.copy);
        } else if constexpr (std::is_same_v<T, net::CopyRemoved>) {
          copies_.erase(m.id);
          if (o) o->OnNetworkCopyRemoved(m.id);
        } else if constexpr (std::is_same_v<T, net::Call>) {
          if (o) o->OnRpc(m.object, m.method, m.args, m.from);
        } else if constexpr (std::is_same_v<T, net::State>) {
          if (o) o->OnObservedState(m.object, m.state, m.from);
        } else if constexpr (std::is_same_v<T, net::StillWaiting>) {
          // The server lets a room go whose peer says nothing while it waits for a rival.
          if (inRoom_) Send(net::StillWaiting{});
        }
        // Hello, JoinRandom, JoinNamed, CreateRoom and Resume only go to the server.
      },
      message);
}

std::optional<PeerInfo> RoomClient::PeerByNumber(int number) const {
  for (const PeerInfo& p : peers_)
    if (p.number == number) return p;
  return std::nullopt;
}

void RoomClient::AddListener(RoomListener* l) {
  if (l && std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end()) listeners_.push_back(l);
}

void RoomClient::RemoveListener(RoomListener* l) { std::erase(listeners_, l); }

void RoomClient::ResetView() {
  connecting_ = connected_ = pending_ = inRoom_ = reconnecting_ = resyncing_ = false;
  local_ = host_ = 0;
  peers_.clear();
  away_.clear();
  copies_.clear();
  resumeToken_.clear();
  retryAt_.reset();
  roomName_.clear();
}

void RoomClient::LeaveRoomView() {
  inRoom_ = false;
  pending_ = true;
  local_ = host_ = 0;
  peers_.clear();
  roomName_.clear();
}

void RoomClient::Connected() {
  connecting_ = false;
  connected_ = true;
  Notify([](RoomListener& l) { l.OnConnectedToMaster(); });
}

void RoomClient::Disconnected(const std::string& reason, bool resetView) {
  if (resetView) ResetView();
  Notify([&](RoomListener& l) { l.OnDisconnected(reason); });
}

void RoomClient::Joined(const net::Joined& m) {
  pending_ = false;
  roomName_ = m.name;
  inRoom_ = true;
  local_ = m.local;
  host_ = m.host;
  peers_ = m.peers;
  std::sort(peers_.begin(), peers_.end(), ByNumber);
  away_.clear();
  copies_.clear();
  resumeToken_ = m.resumeToken;
  nextCopy_ = 0;
  if (m.created) Notify([](RoomListener& l) { l.OnCreatedRoom(); });
  // A listener may have disconnected in OnCreatedRoom: then it never joined.
  if (inRoom_) Notify([](RoomListener& l) { l.OnJoinedRoom(); });
}

void RoomClient::PeerEntered(const PeerInfo& peer) {
  peers_.insert(std::upper_bound(peers_.begin(), peers_.end(), peer, ByNumber), peer);
  Notify([&](RoomListener& l) { l.OnPeerEntered(peer); });
}

void RoomClient::PeerLeft(const PeerInfo& peer) {
  std::erase_if(peers_, [&](const PeerInfo& p) { return p.number == peer.number; });
  away_.erase(peer.number);
  Notify([&](RoomListener& l) { l.OnPeerLeft(peer); });
}

void RoomClient::PeerAway(const PeerInfo& peer) {
  if (!away_.insert(peer.number).second || resyncing_) return;
  Notify([&](RoomListener& l) { l.OnPeerAway(peer); });
}

void RoomClient::PeerBack(const PeerInfo& peer) {
  if (resyncing_ && peer.number == local_) return ResumeDone();
  if (away_.erase(peer.number) > 0) Notify([&](RoomListener& l) { l.OnPeerBack(peer); });
}

void RoomClient::CopyArrived(const net::CopyRecord& copy) {
  // Sent again with the room as it stands: a copy this game has is not made twice.
  const bool had = copiesBefore_.erase(copy.id) > 0;
  if (!copies_.insert(copy.id).second || had) return;
  if (objects_) objects_->OnNetworkCopy(CopyOf(copy));
}

void RoomClient::Resumed(const net::Joined& m) {
  const std::vector<PeerInfo> before = std::exchange(peers_, m.peers);
  std::sort(peers_.begin(), peers_.end(), ByNumber);
  resumeToken_ = m.resumeToken;
  resyncing_ = true;
  awayBefore_ = std::exchange(away_, {});
  copiesBefore_ = std::exchange(copies_, {});
  const bool hostChanged = std::exchange(host_, m.host) != m.host;
  auto has = [](const std::vector<PeerInfo>& peers, int number) {
    return std::any_of(peers.begin(), peers.end(), [&](const PeerInfo& p) { return p.number == number; });
  };
  // Told in the order the server would have: leaves, then entries, then the host.
  for (const PeerInfo& p : before)
    if (!has(peers_, p.number)) Notify([&](RoomListener& l) { l.OnPeerLeft(p); });
  for (const PeerInfo& p : peers_)
    if (!has(before, p.number)) Notify([&](RoomListener& l) { l.OnPeerEntered(p); });
  if (hostChanged)
    if (const auto host = PeerByNumber(host_)) Notify([&](RoomListener& l) { l.OnHostChanged(*host); });
}

void RoomClient::ResumeDone() {
  resyncing_ = reconnecting_ = false;
  welcomeBy_.reset();
  // Copies that went while this game was away; its own are among those sent again.
  for (NetId id : std::exchange(copiesBefore_, {}))
    if (objects_) objects_->OnNetworkCopyRemoved(id);
  for (int number : away_)
    if (!awayBefore_.count(number))
      if (const auto p = PeerByNumber(number)) Notify([&](RoomListener& l) { l.OnPeerAway(*p); });
  for (int number : std::exchange(awayBefore_, {}))
    if (!away_.count(number))
      if (const auto p = PeerByNumber(number)) Notify([&](RoomListener& l) { l.OnPeerBack(*p); });
  Notify([](RoomListener& l) { l.OnReconnected(); });
}

}  // namespace qf
