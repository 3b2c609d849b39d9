#pragma once
// A room client that speaks the wire protocol to a room server: what the game
// asks for goes out as messages, and what comes back is applied to the view and
// told. The connection (ENet, or the in-process hub) is the subclass's.
#include <cstdint>
#include <string>
#include <vector>

#include "net/protocol.h"
#include "platform/room_client.h"

namespace qf {

class WireRoomClient : public RoomClient {
 public:
  bool JoinRandomRoom() override;
  bool CreateRoom(const RoomOptions& options) override;
  bool JoinNamedRoom(const std::string& name) override;
  NetId Instantiate(const std::string& templateName, Vec3 position, Quat rotation) override;
  bool Rpc(NetId object, const std::string& method, RpcTarget target, RpcArgs args) override;
  bool SendObservedState(NetId object, std::vector<uint8_t> state) override;

 protected:
  // The checks every connect makes; when they pass, the connect is under way.
  bool BeginConnect(const RoomSettings& settings);
  const RoomSettings& settings() const { return settings_; }
  // The first message on a new connection.
  void SayHello();
  // One message from the server. A refusal ends the connection through Lost.
  void Deliver(const net::Message& message);

  // Without a connection the message goes nowhere.
  virtual void Send(const net::Message& message, uint8_t channel) = 0;
  // The connection ended, not by Disconnect: close it and tell the listeners.
  virtual void Lost(const std::string& reason) = 0;
  // Closes this connection quietly and opens one to `server`; its hello follows as usual.
  virtual void Reconnect(const std::string& server) = 0;
  // The server this connection is to.
  virtual std::string CurrentServer() const = 0;
  // A move whose server cannot be reached or refuses the game: the join goes on
  // where the game was, without the ticket. False when no move is under way.
  bool MoveFailed();

 private:
  RoomSettings settings_;
  std::string helloNickname_;  // as presented when connecting
  // While moving to another server: the ticket to join there with, and where.
  std::string moveTicket_;
  std::string moveServer_;
  std::string moveFrom_;
  bool returning_ = false;  // back from a failed move, the join to ask again
};

}  // namespace qf
