/*
 * Chooses which server to connect to, limits the wait for its welcome and reports how a connection
 * ended; the subclass does the actual opening and closing. A connect, a fallback and a move all go
 * through OpenTo, which restarts the deadline. Ends recorded by Fail and Disconnect wait in
 * notices_ for HandOverNotices, while Lost tells them at once.
 */
#include "platform/room_wire/socket_room_client.h"

#include <chrono>
#include <utility>

namespace qf {

namespace {

double Clock() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// From asking to connect to the server's welcome.
constexpr double kWelcomeSeconds = 8.0;

}  // namespace

bool SocketRoomClient::ConnectUsingSettings(const RoomSettings& s) {
  if (!BeginConnect(s)) return false;
  fallbacks_ = s.fallbackServers;
  OpenTo(s.server);
  return true;
}

void SocketRoomClient::OpenTo(const std::string& server) {
  server_ = server;
  // Set anew for each server, so a fallback gets its own full 8 seconds.
  welcomeBy_ = Clock() + kWelcomeSeconds;
  Open(server);
}

void SocketRoomClient::CheckWelcomeTime() {
  if (Connecting() && Clock() > welcomeBy_) Lost("the server " + server_ + " did not answer in time");
}

void SocketRoomClient::Reconnect(const std::string& server) {
  CloseConnection();
  fallbacks_.clear();  // the room is on that server alone
  OpenTo(server);
}

void SocketRoomClient::ConnectionEnded() {
  // A failed move goes back to the server the game came from, so it is settled before any fallback
  // is considered.
  if (MoveFailed()) return;
  if (!IsConnected() && !fallbacks_.empty()) {
    // Copied out first: erase destroys the string that front() refers to.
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
    // Off the queue before Disconnected runs, so a Disconnect called from there can clear and
    // refill notices_ while n stays intact.
    const Notice n = std::move(notices_.front());
    notices_.pop_front();
    if (n.endsConnection) CloseConnection();
    Disconnected(n.reason, n.endsConnection);
  }
}

}  // namespace qf
