#pragma once
// A room client of the in-process hub: the game's own client over a hub link.
#include <memory>

#include "platform/room_wire/room_client.h"
#include "server/room_hub/room_hub.h"
#include "support/test_apps.h"

namespace qf::test {

// The limits given, serving the tests' apps.
inline server::ServerLimits HubLimits(server::ServerLimits limits = {}) {
  limits.apps = TestApps();
  return limits;
}

inline std::unique_ptr<RoomService> NewHubClient(RoomHub& hub) { return std::make_unique<RoomClient>(hub.NewLink()); }

}  // namespace qf::test
