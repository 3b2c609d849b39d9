/*
 * Applies what a service client received to the local view of the room, then tells the listeners.
 * The handlers update the fields before calling Notify, so a listener that queries the client, or
 * makes a new request from its callback, meets the new state. The connecting, connected, pending
 * and in-room flags decide which requests a derived client may accept.
 */
#include "platform/room_client.h"

#include <utility>

namespace qf {

namespace {
bool ByNumber(const PeerInfo& a, const PeerInfo& b) { return a.number < b.number; }
}  // namespace

std::optional<PeerInfo> RoomClient::PeerByNumber(int number) const {
  for (const PeerInfo& p : peers_)
    if (p.number == number) return p;
  return std::nullopt;
}

void RoomClient::AddListener(RoomListener* l) {
  if (l && std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end()) listeners_.push_back(l);
}

void RoomClient::RemoveListener(RoomListener* l) { std::erase(listeners_, l); }

// The nickname, the listeners and the objects pointer survive, so they need not be set again for
// the next connection.
void RoomClient::ResetView() {
  connecting_ = connected_ = pending_ = inRoom_ = false;
  local_ = host_ = 0;
  peers_.clear();
  roomName_.clear();
}

std::optional<NetworkCopy> RoomClient::NewCopy(const std::string& templateName, Vec3 position, Quat rotation) {
  // Copy numbers stay below kNetIdsPerPeer, so an id cannot run into the next peer's block. If the
  // block were 1000, peer 3 would get 3001 to 3999.
  if (!inRoom_ || templateName.empty() || templateName.size() > RoomLimits::kMaxText || nextCopy_ + 1 >= kNetIdsPerPeer)
    return std::nullopt;
  return NetworkCopy{local_ * kNetIdsPerPeer + ++nextCopy_, templateName, local_, position, rotation};
}

void RoomClient::Connected() {
  connecting_ = false;
  connected_ = true;
  Notify([](RoomListener& l) { l.OnConnectedToMaster(); });
}

void RoomClient::Moved(const std::string& server) {
  Notify([&](RoomListener& l) { l.OnMoved(server); });
}

void RoomClient::Disconnected(const std::string& reason, bool resetView) {
  if (resetView) ResetView();
  Notify([&](RoomListener& l) { l.OnDisconnected(reason); });
}

void RoomClient::JoinFailed(int16_t code, const std::string& message) {
  // Cleared before the listeners run, so a handler can ask for another room straight away.
  pending_ = false;
  Notify([&](RoomListener& l) { l.OnJoinRandomFailed(code, message); });
}

void RoomClient::CreateFailed(int16_t code, const std::string& message) {
  pending_ = false;
  Notify([&](RoomListener& l) { l.OnCreateRoomFailed(code, message); });
}

void RoomClient::Joined(bool created, int local, int host, std::vector<PeerInfo> peers, std::string name) {
  pending_ = false;
  roomName_ = std::move(name);
  inRoom_ = true;
  local_ = local;
  host_ = host;
  peers_ = std::move(peers);
  std::sort(peers_.begin(), peers_.end(), ByNumber);
  // Numbering restarts with each room joined, as ids are built from the peer number given there.
  nextCopy_ = 0;
  if (created) Notify([](RoomListener& l) { l.OnCreatedRoom(); });
  // A listener may have disconnected in OnCreatedRoom: then it never joined.
  if (inRoom_) Notify([](RoomListener& l) { l.OnJoinedRoom(); });
}

void RoomClient::PeerEntered(const PeerInfo& peer) {
  // Inserting at the upper bound keeps the list ascending without a new sort: 3 entering 1, 2, 5
  // lands before 5.
  peers_.insert(std::upper_bound(peers_.begin(), peers_.end(), peer, ByNumber), peer);
  Notify([&](RoomListener& l) { l.OnPeerEntered(peer); });
}

void RoomClient::PeerLeft(const PeerInfo& peer) {
  // Matches by number alone. host_ is left as it is, so after a host leaves, HostNumber() names
  // the departed peer until HostChanged runs.
  std::erase_if(peers_, [&](const PeerInfo& p) { return p.number == peer.number; });
  Notify([&](RoomListener& l) { l.OnPeerLeft(peer); });
}

void RoomClient::HostChanged(const PeerInfo& newHost) {
  host_ = newHost.number;
  Notify([&](RoomListener& l) { l.OnHostChanged(newHost); });
}

}  // namespace qf
