#pragma once
// quickfive-server's room rules in this process, for fast tests: the real
// server::RoomServer behind an in-memory transport, reached through links that
// carry the same wire messages as a network connection. No sockets and no
// threads; time is what the links' polls give.
#include <functional>
#include <memory>
#include <string>

#include "net/room_link.h"
#include "server/room_server.h"

namespace qf {

namespace hub_detail {
struct HubState;
}

class RoomHub {
 public:
  explicit RoomHub(server::ServerLimits limits = {});
  // Links may outlive the hub: an open connection closes with "the room hub
  // closed", and no link opens one again.
  ~RoomHub();
  RoomHub(const RoomHub&) = delete;
  RoomHub& operator=(const RoomHub&) = delete;

  // A link to the hub's server, not yet open; every address reaches that one
  // server. Closing a connection, or destroying its link, is a leave.
  std::unique_ptr<net::RoomLink> NewLink();

  // A message sent at link time t is handed over by the receiver's Poll(now)
  // once now >= t + seconds. Link time is the `now` of its last Open or Poll;
  // the server's clock is the latest any link gave, and its timed rules
  // (message rate, the wait for a room about to be made) run on it.
  void SetDelay(double seconds);
  // The connection of `link` (one of NewLink's) is lost, as a network loses
  // one: the link reports it closed, with what was on its way dropped, and the
  // server hears of a time-out at once, or, with `serverNotices` false, never
  // (as when a device's address changed before the server timed it out).
  void Sever(const net::RoomLink& link, bool serverNotices = true);
  // At most this many rooms at once; 0 for no limit.
  void SetRoomLimit(int rooms);
  // The server's log lines (connects, joins, leaves, drops and why), as they happen.
  void SetLog(std::function<void(const std::string&)> log);

  const server::RoomServer& server() const;

 private:
  std::shared_ptr<hub_detail::HubState> state_;
};

}  // namespace qf
