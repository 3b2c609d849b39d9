#pragma once
// The room service as game code sees it: connect, meet other peers in a room,
// share networked objects and calls on them. Everything arrives on the main
// thread inside Poll, except where a method says "at once".
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/room_types.h"
#include "platform/math.h"
#include "platform/utf8.h"

namespace qf {

struct RoomSettings {
  std::string server;  // "host:port"
  // Peers only ever meet peers with the same appId and appVersion.
  std::string appId;
  std::string appVersion;
  // Tried in order when the server cannot be reached.
  std::vector<std::string> fallbackServers = {};
};

struct RoomOptions {
  int maxPlayers = 0;        // 0: the service's own limit, RoomLimits::kMaxPlayers
  bool keepOnLeave = false;  // a leaving peer's copies stay in the room
  bool isVisible = true;     // found by JoinRandomRoom
  bool isOpen = true;        // takes new peers at all
  bool friendCode = false;   // named by the service with a code to pass on; never found by JoinRandomRoom
};

struct NetworkCopy {
  NetId id = 0;
  std::string templateName;
  int owner = 0;  // the peer that made it; with keepOnLeave it may have left since
  Vec3 position;
  Quat rotation;
  friend bool operator==(const NetworkCopy&, const NetworkCopy&) = default;
};

// Cuts a nickname to RoomLimits::kMaxNickname bytes without splitting a UTF-8
// character, so every peer shows the same valid text.
inline std::string ClipNickname(std::string name) {
  name.resize(utf8::BoundaryAtOrBefore(name, RoomLimits::kMaxNickname));
  return name;
}

// Room notifications. By the time one runs, the service's own view (Peers,
// HostNumber, ...) already shows the change.
class RoomListener {
 public:
  virtual ~RoomListener() = default;
  virtual void OnConnectedToMaster() {}
  // The service handed the connection over to another server, which holds the
  // room being joined. Nothing changes for the game; for traces.
  virtual void OnMoved(const std::string& /*server*/) {}
  virtual void OnDisconnected(const std::string& /*reason*/) {}
  virtual void OnJoinRandomFailed(int16_t /*code*/, const std::string& /*message*/) {}
  virtual void OnCreatedRoom() {}  // just before OnJoinedRoom
  virtual void OnJoinedRoom() {}
  virtual void OnCreateRoomFailed(int16_t /*code*/, const std::string& /*message*/) {}
  virtual void OnPeerEntered(const PeerInfo&) {}
  // After OnNetworkCopyRemoved for each of the peer's copies that go with it.
  virtual void OnPeerLeft(const PeerInfo&) {}
  // After OnPeerLeft of the old host; also on the new host itself.
  virtual void OnHostChanged(const PeerInfo& /*newHost*/) {}
  // The connection was lost while in a room: the service is taking this seat
  // back over a new connection (from whatever address the device now has). The
  // view stays as it was; calls and copies are refused meanwhile. Then
  // OnReconnected, or OnDisconnected when the seat could not be taken back.
  virtual void OnReconnecting() {}
  // Back in the same seat under the same number; the view shows the room as it
  // stands, and what changed meanwhile was told first (peers, host, copies).
  virtual void OnReconnected() {}
  // Another peer's connection was lost: its seat is kept for it a while, still
  // among Peers(). OnPeerBack when it has taken it back, else OnPeerLeft.
  virtual void OnPeerAway(const PeerInfo&) {}
  virtual void OnPeerBack(const PeerInfo&) {}
};

// The engine side: makes the copies and runs the calls on networked objects.
// Calls and states for ids it does not know are for it to ignore.
class RoomObjects {
 public:
  virtual ~RoomObjects() = default;
  virtual void OnNetworkCopy(const NetworkCopy&) = 0;
  virtual void OnNetworkCopyRemoved(NetId) = 0;
  virtual void OnRpc(NetId object, const std::string& method, const RpcArgs& args, int fromPeer) = 0;
  virtual void OnObservedState(NetId object, const std::vector<uint8_t>& state, int fromPeer) = 0;
};

// A refused request returns false (or 0) at once and changes nothing. An
// accepted one is answered by a notification in a later Poll.
class RoomService {
 public:
  virtual ~RoomService() = default;  // leaves the room, like Disconnect, but tells no one here

  // True from OnConnectedToMaster until Disconnect or OnDisconnected.
  virtual bool IsConnected() const = 0;
  // Refused while connected or connecting, or without a server or appId.
  // OnConnectedToMaster (or OnDisconnected) follows.
  virtual bool ConnectUsingSettings(const RoomSettings&) = 0;
  // Both are refused unless connected, out of a room and with no join or create
  // under way. A random join finds only rooms of `maxPlayers` (0: as
  // RoomOptions's 0), refused at once outside 0..RoomLimits::kMaxPlayers.
  // OnJoinRandomFailed(kNoRoomFound) when no open, visible room of the same app
  // and size has space; (kSizeNotPlayed) when the service plays no such rooms.
  virtual bool JoinRandomRoom(int maxPlayers = 0) = 0;
  // As JoinRandomRoom, for the open room of that name: OnJoinedRoom, or
  // OnJoinRandomFailed(kNoSuchRoom or kTooManyGuesses). A service without
  // named rooms refuses it.
  virtual bool JoinNamedRoom(const std::string& /*name*/) { return false; }
  // The room's name (a friend's code), empty for a room without one.
  virtual std::string RoomName() const { return {}; }
  // Also refused for maxPlayers outside 0..RoomLimits::kMaxPlayers.
  // OnCreatedRoom and OnJoinedRoom follow, or OnCreateRoomFailed (kSizeNotPlayed
  // for a size the service plays no rooms of).
  virtual bool CreateRoom(const RoomOptions&) = 0;
  // Leaves the room if in one (a leave for the others) and drops whatever had
  // not arrived yet. The view is reset at once; OnDisconnected follows in Poll.
  // No OnNetworkCopyRemoved runs here: the engine drops the room's copies itself.
  virtual void Disconnect() = 0;

  virtual bool InRoom() const = 0;
  virtual int PlayerCount() const = 0;              // 0 when not in a room
  virtual std::vector<PeerInfo> Peers() const = 0;  // ascending peer number, self included
  virtual std::optional<PeerInfo> PeerByNumber(int number) const = 0;
  virtual int HostNumber() const = 0;   // 0 when not in a room
  virtual int LocalNumber() const = 0;  // 0 when not in a room
  virtual bool IsHost() const { return InRoom() && LocalNumber() == HostNumber(); }
  // Between OnReconnecting and OnReconnected (or OnDisconnected).
  virtual bool IsReconnecting() const { return false; }
  // The peer's seat is kept for it while it reconnects (OnPeerAway).
  virtual bool IsPeerAway(int /*number*/) const { return false; }

  virtual const std::string& Nickname() const = 0;
  // Kept across disconnects; the others see it from the next connect on.
  virtual void SetNickname(std::string name) = 0;

  // Makes a copy owned by the local peer and returns its id, 0 when refused
  // (not in a room, no template name). OnNetworkCopy runs here at once, on the
  // others on arrival, and on peers that join later, before any later call on it.
  virtual NetId Instantiate(const std::string& templateName, Vec3 position, Quat rotation) = 0;
  // Calls of one sender arrive in the order sent, stamped with the sender's
  // number. To All: runs here at once, nested in this call, then on the others.
  // To Host: runs on the host only, here at once when this peer is the host.
  // Refused when not in a room or beyond RoomLimits.
  virtual bool Rpc(NetId object, const std::string& method, RpcTarget target, RpcArgs args) = 0;
  // Unreliable, latest wins: a receiver may miss states but never gets an older
  // one after a newer. Delivered to the other peers only.
  virtual bool SendObservedState(NetId object, std::vector<uint8_t> state) = 0;

  // Listeners and objects must stay alive until removed (SetObjects(nullptr)).
  // A listener removed while notifications run gets no more of them.
  virtual void AddListener(RoomListener*) = 0;
  virtual void RemoveListener(RoomListener*) = 0;
  virtual void SetObjects(RoomObjects*) = 0;

  // Hands over what has arrived. The engine calls it once per frame with the
  // real time; the client's clock is the latest nowSeconds it was given.
  virtual void Poll(double nowSeconds) = 0;
};

}  // namespace qf
