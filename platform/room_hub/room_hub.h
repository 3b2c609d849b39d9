#pragma once
// An in-process room server and its clients, for fast tests: the room rules
// the contract tests hold both to, without sockets; the real server adds its
// own limits and timing (see server/). Everything runs on one thread.
#include <memory>

#include "platform/room.h"

namespace qf {

namespace hub_detail {
struct HubState;
}

class RoomHub {
 public:
  RoomHub();
  // Clients may outlive the hub: the ones still connected get OnDisconnected.
  ~RoomHub();
  RoomHub(const RoomHub&) = delete;
  RoomHub& operator=(const RoomHub&) = delete;

  // A new client, not yet connected. Destroying it while in a room is a leave.
  std::unique_ptr<RoomService> NewClient();

  // A message sent at client time t is handed over by the receiver's Poll(now)
  // once now >= t + seconds. Client time is the nowSeconds of its last Poll.
  void SetDelay(double seconds);
  // At most this many rooms at once; 0 for no limit.
  void SetRoomLimit(int rooms);

 private:
  std::shared_ptr<hub_detail::HubState> state_;
};

}  // namespace qf
