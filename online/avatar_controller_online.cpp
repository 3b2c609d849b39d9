/*
 * Shows one seat's avatar on this peer's screen. Awake registers a gated UpdateAvatar call: the
 * gate takes it only from the peer whose number equals the seat, and only until one has been let
 * through. The handler then passes the four indices to UpdateAvatar, which swaps the sprites of
 * whichever image slots the scene has set.
 */
#include "online/avatar_controller_online.h"

#include "profile/resource_storage.h"

namespace qf {

void AvatarControllerOnline::Awake() {
  resourceStorage = engine().FindObjectOfType<ResourceStorage>(true);
  if (auto* view = GetComponent<NetworkView>())
    view->OnGatedRpc<std::int32_t, std::int32_t, std::int32_t, std::int32_t>(
        "UpdateAvatar", RpcTarget::All,
        [this](const RpcCall& c, std::int32_t, std::int32_t, std::int32_t, std::int32_t) -> std::string {
          if (c.from != seat) return "not from that seat's peer";
          if (shown_) return "shown already";
          return {};
        },
        [this](const RpcCall&, std::int32_t b, std::int32_t f, std::int32_t h, std::int32_t k) {
          shown_ = true;
          UpdateAvatar(b, f, h, k);
        });
}

void AvatarControllerOnline::UpdateAvatar(std::int32_t body, std::int32_t face, std::int32_t hair, std::int32_t kit) {
  if (!resourceStorage) return;
  const ResourceStorage& c = *resourceStorage;
  // An index outside the images leaves the avatar as it was.
  if (!c.HasParts(body, face, hair, kit)) return;
  // All four indices have passed HasParts by here, so none can be negative when it is cast to
  // size_t.
  const std::pair<Image*, Sprite> parts[] = {{cbody, c.body[static_cast<std::size_t>(body)]},
                                             {cface, c.face[static_cast<std::size_t>(face)]},
                                             {chair, c.hair[static_cast<std::size_t>(hair)]},
                                             {ckit, c.kit[static_cast<std::size_t>(kit)]}};
  for (const auto& [slot, sprite] : parts)
    if (slot) slot->SetSprite(sprite);
}

}  // namespace qf
