#pragma once
// The room service over WebSocket: a native client of quickfive-server's
// WebSocket listener, speaking what a game in a browser speaks (one binary
// message per msgpack message, everything reliable and in order).
#include <memory>

#include "platform/room.h"

namespace qf {

std::unique_ptr<RoomService> NewWsRoomClient();

}  // namespace qf
