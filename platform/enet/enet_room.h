#pragma once
// The room service over the network: a client of quickfive-server on ENet.
#include <memory>

#include "platform/room.h"

namespace qf {

std::unique_ptr<RoomService> NewEnetRoomClient();

}  // namespace qf
