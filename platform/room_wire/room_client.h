#pragma once
// The room service over a link to a room server: what the game asks for goes
// out as wire messages, and what comes back is applied to the view of the room,
// then told. Its view changes only as notifications are handed over, so a
// listener already sees each change it hears of. All its timing runs on the
// clock Poll is given.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "net/protocol.h"
#include "net/room_link.h"
#include "platform/room.h"

namespace qf {

class RoomClient final : public RoomService {
 public:
  explicit RoomClient(std::unique_ptr<net::RoomLink> link);
  ~RoomClient() override;

  bool IsConnected() const override { return connected_; }
  bool ConnectUsingSettings(const RoomSettings& settings) override;
  bool JoinRandomRoom(int maxPlayers = 0) override;
  bool JoinNamedRoom(const std::string& name) override;
  std::string RoomName() const override { return roomName_; }
  bool CreateRoom(const RoomOptions& options) override;
  void Disconnect() override;

  bool InRoom() const override { return inRoom_; }
  int PlayerCount() const override { return static_cast<int>(peers_.size()); }
  std::vector<PeerInfo> Peers() const override { return peers_; }
  std::optional<PeerInfo> PeerByNumber(int number) const override;
  int HostNumber() const override { return host_; }
  int LocalNumber() const override { return local_; }
  bool IsReconnecting() const override { return reconnecting_; }
  bool IsPeerAway(int number) const override { return away_.count(number) > 0; }

  const std::string& Nickname() const override { return nickname_; }
  void SetNickname(std::string name) override { nickname_ = ClipNickname(std::move(name)); }

  NetId Instantiate(const std::string& templateName, Vec3 position, Quat rotation) override;
  bool Rpc(NetId object, const std::string& method, RpcTarget target, RpcArgs args) override;
  bool SendObservedState(NetId object, std::vector<uint8_t> state) override;

  void AddListener(RoomListener* l) override;
  void RemoveListener(RoomListener* l) override;
  void SetObjects(RoomObjects* objects) override { objects_ = objects; }

  void Poll(double nowSeconds) override;

 private:
  bool CanRequestRoom() const { return connected_ && !inRoom_ && !pending_; }
  bool CanUseRoom() const { return inRoom_ && !reconnecting_; }
  bool Request(const net::Message& message);
  void Send(const net::Message& message, uint8_t channel = net::kReliableChannel);

  // The connection, and what ends it.
  bool OpenTo(const std::string& server);
  void CloseLink();
  // Closes this connection quietly and opens one to `server`.
  void Reopen(const std::string& server);
  void Handle(const net::LinkEvent& event);
  // The connection ended or could not be made: the move goes back, or the next
  // server is tried, else the listeners are told.
  void ConnectionEnded();
  // A move whose server cannot be reached or refuses the game: the join goes on
  // where the game was, without the ticket. False when no move is under way.
  bool MoveFailed();
  // Out of the room, as a game asking for one.
  void LeaveRoomView();
  void CheckWelcomeTime();
  // The connection ended, not by Disconnect: close it and tell the listeners.
  void Lost(const std::string& reason);
  void Deliver(const net::Message& message);

  // Taking the seat back after a lost connection: new connections to the same
  // server, each presenting the token, until the seat is back or the time is up.
  void StartResume();
  // This attempt failed: another one a moment later, while there is time.
  void RetryResume();
  void PollResume();
  void Resumed(const net::Joined& joined);
  // The room as it stands has all arrived (the server's PeerBack of this peer).
  void ResumeDone();
  void PeerAway(const PeerInfo& peer);
  void PeerBack(const PeerInfo& peer);
  void CopyArrived(const net::CopyRecord& copy);

  // What arrived, applied to the view, then told.
  void ResetView();
  void Connected();
  // The view is reset first, unless Disconnect reset it already.
  void Disconnected(const std::string& reason, bool resetView = true);
  void Joined(const net::Joined& joined);
  void PeerEntered(const PeerInfo& peer);
  void PeerLeft(const PeerInfo& peer);

  // A listener removed by an earlier one's notification is not told.
  template <class F>
  void Notify(F&& call) {
    const auto snapshot = listeners_;
    for (RoomListener* l : snapshot)
      if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end()) call(*l);
  }

  std::unique_ptr<net::RoomLink> link_;
  double now_ = 0;  // the latest time Poll was given
  bool polling_ = false;
  uint64_t generation_ = 0;  // counts connections opened and closed: a notification may end one mid-poll

  RoomSettings settings_;
  std::string helloNickname_;           // as presented when connecting
  std::string server_;                  // the one this connection is to
  std::vector<std::string> fallbacks_;  // to try next while it cannot be reached
  // Counted from the first poll of a connection, so that a client made and
  // connected before its first poll is not judged by a clock it never had.
  std::optional<double> welcomeBy_;
  // While moving to another server (server_): the ticket to join there with,
  // and the server it came from.
  std::string moveTicket_;
  std::string moveFrom_;
  // The search under way: the room size it asks for, and the moves it followed.
  int32_t searchSize_ = 0;
  int movesFollowed_ = 0;
  bool returning_ = false;             // back from a failed move, the join to ask again
  bool owesDisconnectNotice_ = false;  // Disconnect tells its listeners at the next poll

  bool connecting_ = false;
  bool connected_ = false;
  bool pending_ = false;  // a join or create is under way
  bool inRoom_ = false;
  int local_ = 0;
  int host_ = 0;
  std::vector<PeerInfo> peers_;  // ascending number
  std::set<int> away_;           // peers whose seats are kept while they reconnect
  std::set<NetId> copies_;       // the room's copies this game has
  // The seat kept for this game if its connection is lost; new at every (re)join.
  std::string resumeToken_;
  bool reconnecting_ = false;
  bool resyncing_ = false;  // back in the seat; the room as it stands is arriving
  double resumeUntil_ = 0;
  std::optional<double> retryAt_;  // the next attempt, when none is under way
  std::set<int> awayBefore_;       // while resyncing: as they were when the connection was lost
  std::set<NetId> copiesBefore_;
  std::string roomName_;
  NetId nextCopy_ = 0;
  std::string nickname_;
  std::vector<RoomListener*> listeners_;
  RoomObjects* objects_ = nullptr;
};

}  // namespace qf
