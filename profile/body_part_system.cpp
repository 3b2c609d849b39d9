/*
 * Builds one option button per sprite, then stores and shows the player's choice. A button's
 * keySkin, the stored preference and the preview all use the same index into skinSprites, so
 * reordering that list changes what a stored choice means.
 */
#include "profile/body_part_system.h"

#include "profile/avatar_controller.h"
#include "profile/body_part_button.h"
#include "profile/option_images.h"
#include "profile/resource_storage.h"

namespace qf {

void BodyPartSystem::Awake() {
  if (!skinBase) return;
  for (std::size_t i = 0; i < skinSprites.size(); ++i) {
    GameObject& copy = engine().Instantiate(skinBase, {}, {}, &gameObject());
    SetChildImage(copy, 0, skinSprites[i]);
    if (auto* button = copy.GetComponent<BodyPartButton>()) button->keySkin = static_cast<int>(i);
    copy.SetActive(true);
  }
}

void BodyPartSystem::Start() {
  ShowPreview(engine().prefs().GetInt(bodyPartKey, 0));
  if (avatarMenu) avatarController = avatarMenu->GetComponent<AvatarController>();
}

void BodyPartSystem::SetSkin(GameObject& newEmojiSelected, int emojiKey) {
  // The old frame is reset before the new one is set, so choosing the same button twice still
  // leaves it framed as selected.
  if (actualSkinSelected) SetOwnImage(*actualSkinSelected, ResourceStorage::Entry(frames, 0));
  actualSkinSelected = &newEmojiSelected;
  skinSelectedKey = emojiKey;
  SetOwnImage(newEmojiSelected, ResourceStorage::Entry(frames, 1));
  // The choice has to be stored before the avatar is refreshed, because UpdateAvatar reads the
  // preferences and is not given the index.
  engine().prefs().SetInt(bodyPartKey, emojiKey);
  ShowPreview(engine().prefs().GetInt(bodyPartKey, 0));
  if (avatarController) avatarController->UpdateAvatar();
}

void BodyPartSystem::ShowPreview(int index) {
  if (skinUI)
    if (auto* preview = skinUI->GetComponent<Image>()) preview->SetSprite(ResourceStorage::Entry(skinSprites, index));
}

}  // namespace qf
