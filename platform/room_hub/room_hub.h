#pragma once
// quickfive-server's room rules in this process, for fast tests: the real
// server::RoomServer behind an in-memory transport, and clients that speak the
// same wire messages as the network client. No sockets and no threads; time is
// what the clients' Poll gives.
#include <functional>
#include <memory>
#include <string>

#include "platform/room.h"
#include "server/room_server.h"

namespace qf {

namespace hub_detail {
struct HubState;
}

class RoomHub {
 public:
  explicit RoomHub(server::ServerLimits limits = {});
  // Clients may outlive the hub: the ones still connected get OnDisconnected.
  ~RoomHub();
  RoomHub(const RoomHub&) = delete;
  RoomHub& operator=(const RoomHub&) = delete;

  // A new client, not yet connected. Destroying it while in a room is a leave.
  std::unique_ptr<RoomService> NewClient();

  // A message sent at client time t is handed over by the receiver's Poll(now)
  // once now >= t + seconds. Client time is the nowSeconds of its last Poll;
  // the server's clock is the latest nowSeconds any client gave, and its timed
  // rules (message rate, the wait for a room about to be made) run on it.
  void SetDelay(double seconds);
  // At most this many rooms at once; 0 for no limit.
  void SetRoomLimit(int rooms);
  // The server's log lines (connects, joins, leaves, drops and why), as they happen.
  void SetLog(std::function<void(const std::string&)> log);

  const server::RoomServer& server() const;

 private:
  std::shared_ptr<hub_detail::HubState> state_;
};

}  // namespace qf
