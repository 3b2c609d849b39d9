#include "platform/room_wire/socket_room_client.h"

#include <utility>

namespace qf {

bool SocketRoomClient::ConnectUsingSettings(const RoomSettings& s) {
  if (!BeginConnect(s)) return false;
  fallbacks_ = s.fallbackServers;
  OpenTo(s.server);
  return true;
}

void SocketRoomClient::OpenTo(const std::string& server) {
  server_ = server;
  Open(server);
}

void SocketRoomClient::Reconnect(const std::string& server) {
  CloseConnection();
  fallbacks_.clear();  // the room is on that server alone
  OpenTo(server);
}

void SocketRoomClient::ConnectionEnded() {
  if (MoveFailed()) return;
  if (!IsConnected() && !fallbacks_.empty()) {
    const std::string next = fallbacks_.front();
    fallbacks_.erase(fallbacks_.begin());
    CloseConnection();
    OpenTo(next);
    return;
  }
  Lost(IsConnected() && server_ == settings().server ? "lost the connection to the server"
                                                     : "cannot reach the server " + server_);
}

void SocketRoomClient::Lost(const std::string& reason) {
  CloseConnection();
  Disconnected(reason);
}

void SocketRoomClient::Disconnect() {
  if (!Connecting() && !IsConnected()) return;
  CloseConnection();
  ResetView();
  notices_.clear();  // what was on the way belonged to the connection that ends here
  notices_.push_back({"disconnected by the client", false});
}

void SocketRoomClient::Fail(const std::string& reason) { notices_.push_back({reason, true}); }

void SocketRoomClient::HandOverNotices() {
  while (!notices_.empty()) {
    const Notice n = std::move(notices_.front());
    notices_.pop_front();
    if (n.endsConnection) CloseConnection();
    Disconnected(n.reason, n.endsConnection);
  }
}

}  // namespace qf
