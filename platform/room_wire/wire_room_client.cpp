/*
 * Turns the game's room requests into wire messages and applies the server's answers to the view
 * and to the game's objects. A request that returns true has only been sent; its outcome comes
 * back later through Deliver. The move fields carry a join across servers: Deliver fills them on a
 * Move, the next Welcome uses them up, and MoveFailed turns them round when the new server fails.
 */
#include "platform/room_wire/wire_room_client.h"

#include <type_traits>
#include <utility>
#include <variant>

namespace qf {

namespace {

// RecordOf and CopyOf are inverses: both must keep the rotation in x, y, z, w order, or copies
// arrive turned wrongly.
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

bool WireRoomClient::BeginConnect(const RoomSettings& s) {
  if (Connecting() || IsConnected() || s.server.empty() || s.appId.empty()) return false;
  StartConnecting();
  settings_ = s;
  // A snapshot, so the hello sent after a move presents the same name even if the nickname has
  // changed since.
  helloNickname_ = Nickname();
  moveTicket_.clear();
  returning_ = false;
  return true;
}

// Say a game on A is moved to B with ticket T, and B refuses. The ticket is dropped, moveServer_
// becomes A, moveFrom_ becomes empty and returning_ is set, so A's Welcome asks for a random room
// without a ticket. If A fails too, the empty ticket makes this return false and the caller ends
// the connection.
bool WireRoomClient::MoveFailed() {
  // Once: a server that cannot be reached on the way back ends the connection.
  if (moveTicket_.empty() || moveFrom_.empty()) return false;
  moveTicket_.clear();
  // All move state is settled before Reconnect, which may end the connection at once.
  moveServer_ = std::exchange(moveFrom_, {});
  returning_ = true;
  Reconnect(moveServer_);
  return true;
}

void WireRoomClient::SayHello() {
  Send(net::Hello{net::kProtocolVersion, settings_.appId, settings_.appVersion, helloNickname_}, net::kReliableChannel);
}

bool WireRoomClient::JoinRandomRoom() {
  if (!CanRequestRoom()) return false;
  StartRequest();
  Send(net::JoinRandom{}, net::kReliableChannel);
  return true;
}

bool WireRoomClient::CreateRoom(const RoomOptions& o) {
  // Zero players passes this check and goes to the server as it is; only negative or too large
  // counts are turned down here.
  if (!CanRequestRoom() || o.maxPlayers < 0 || o.maxPlayers > RoomLimits::kMaxPlayers) return false;
  StartRequest();
  Send(net::CreateRoom{o.maxPlayers, o.keepOnLeave, o.isVisible, o.isOpen, o.friendCode}, net::kReliableChannel);
  return true;
}

bool WireRoomClient::JoinNamedRoom(const std::string& name) {
  if (!CanRequestRoom() || name.empty() || name.size() > RoomLimits::kMaxText) return false;
  StartRequest();
  Send(net::JoinNamed{name}, net::kReliableChannel);
  return true;
}

NetId WireRoomClient::Instantiate(const std::string& templateName, Vec3 position, Quat rotation) {
  const std::optional<NetworkCopy> copy = NewCopy(templateName, position, rotation);
  if (!copy) return 0;
  // The others first: a call made from inside the local OnNetworkCopy must reach them after it.
  Send(net::Copy{RecordOf(*copy)}, net::kReliableChannel);
  if (objects()) objects()->OnNetworkCopy(*copy);
  return copy->id;
}

bool WireRoomClient::Rpc(NetId object, const std::string& method, RpcTarget target, RpcArgs args) {
  if (!InRoom() || !FitsRoomLimits(method, args)) return false;
  Send(net::Call{object, method, target, args, LocalNumber(), HostNumber()}, net::kReliableChannel);
  // The sender runs its own call here, without waiting for the server: for target All, and for any
  // target when it is the host itself.
  if ((target == RpcTarget::All || IsHost()) && objects()) objects()->OnRpc(object, method, args, LocalNumber());
  return true;
}

bool WireRoomClient::SendObservedState(NetId object, std::vector<uint8_t> state) {
  if (!InRoom() || state.size() > RoomLimits::kMaxObservedState) return false;
  Send(net::State{object, std::move(state), LocalNumber()}, net::kStateChannel);
  return true;
}

void WireRoomClient::Deliver(const net::Message& message) {
  std::visit(
      [&](const auto& m) {
        using T = std::decay_t<decltype(m)>;
        RoomObjects* o = objects();
        if constexpr (std::is_same_v<T, net::Welcome>) {
          // A plain connect has neither ticket nor returning_ and ends in Connected. A moved game
          // has a ticket; one sent back has only returning_, which is cleared here so that it
          // counts once.
          if (moveTicket_.empty() && !std::exchange(returning_, false)) return Connected();
          // Taking the ticket out also marks the move as done: a later failure finds it empty and
          // is not treated as a failed move.
          Send(net::JoinRandom{std::exchange(moveTicket_, {})}, net::kReliableChannel);
          Moved(moveServer_);
        } else if constexpr (std::is_same_v<T, net::Move>) {
          // Only a join under way is moved; the join goes on at the other server.
          if (!IsConnected() || InRoom() || m.ticket.empty()) return Lost("the server sent the game away unasked");
          // Stored before Reconnect, because the new server's Welcome or refusal reads these
          // fields, and because CurrentServer() names the new server once the reconnect has begun.
          moveTicket_ = m.ticket;
          moveServer_ = m.address;
          moveFrom_ = CurrentServer();
          Reconnect(m.address);
        } else if constexpr (std::is_same_v<T, net::Refused>) {
          // A refusal from the server moved to is not final: the game first goes back to where it
          // was.
          if (MoveFailed()) return;
          Lost(m.reason);  // the server closes the connection next; no need to wait for it
        } else if constexpr (std::is_same_v<T, net::JoinFailed>)
          JoinFailed(m.code, m.message);
        else if constexpr (std::is_same_v<T, net::CreateFailed>)
          CreateFailed(m.code, m.message);
        else if constexpr (std::is_same_v<T, net::Joined>)
          Joined(m.created, m.local, m.host, m.peers, m.name);
        else if constexpr (std::is_same_v<T, net::PeerEntered>)
          PeerEntered(m.peer);
        else if constexpr (std::is_same_v<T, net::PeerLeft>)
          PeerLeft(m.peer);
        else if constexpr (std::is_same_v<T, net::HostChanged>)
          HostChanged(m.peer);
        else if constexpr (std::is_same_v<T, net::Copy>) {
          if (o) o->OnNetworkCopy(CopyOf(m.copy));
        } else if constexpr (std::is_same_v<T, net::CopyRemoved>) {
          if (o) o->OnNetworkCopyRemoved(m.id);
        } else if constexpr (std::is_same_v<T, net::Call>) {
          if (o) o->OnRpc(m.object, m.method, m.args, m.from);
        } else if constexpr (std::is_same_v<T, net::State>) {
          if (o) o->OnObservedState(m.object, m.state, m.from);
        }
        // Hello, JoinRandom, JoinNamed and CreateRoom only go to the server.
      },
      message);
}

}  // namespace qf
