#pragma once
// The room service from a browser page, which has no UDP: a client of
// quickfive-server's WebSocket listener. Each binary WebSocket message is one
// wire protocol message, the bytes an ENet packet would carry; every message
// is reliable and in order.
#include <memory>
#include <string>

#include "platform/room.h"

namespace qf {

std::unique_ptr<RoomService> NewWebSocketRoomClient();

// The WebSocket address for a server named in the room settings: a ws:// or
// wss:// URL as it is, a HOST:PORT as ws://HOST:PORT.
std::string WebSocketUrl(const std::string& server);

}  // namespace qf
