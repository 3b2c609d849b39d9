#pragma once
// What the clients over a real connection (ENet, WebSocket) share: what ends
// a connection outside a poll is told at the next one, as listeners expect.
#include <deque>
#include <string>
#include <vector>

#include "platform/room_wire/wire_room_client.h"

namespace qf {

class SocketRoomClient : public WireRoomClient {
 public:
  bool ConnectUsingSettings(const RoomSettings& s) override;
  void Disconnect() override;

 protected:
  // A failure found while connecting, told at the next poll.
  void Fail(const std::string& reason);
  // Tells what Fail and Disconnect left to tell; at the start of a poll.
  void HandOverNotices();
  // Says goodbye and closes, quietly: the listeners are not told.
  virtual void CloseConnection() = 0;
  // Opens a connection to `server` (now CurrentServer()); a failure goes through Fail.
  virtual void Open(const std::string& server) = 0;
  // The connection ended, or could not be made: the next server is tried, else the listeners are told.
  void ConnectionEnded();
  // Gives the connection up when the server has not welcomed it in time; from a poll.
  void CheckWelcomeTime();
  void Lost(const std::string& reason) override;
  void Reconnect(const std::string& server) override;
  std::string CurrentServer() const override { return server_; }

 private:
  void OpenTo(const std::string& server);

  std::string server_;                  // the one this connection is to
  double welcomeBy_ = 0;                // while connecting
  std::vector<std::string> fallbacks_;  // to try next when it cannot be reached
  struct Notice {
    std::string reason;
    bool endsConnection;  // else the view was reset already
  };
  std::deque<Notice> notices_;
};

}  // namespace qf
