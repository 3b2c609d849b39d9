/*
 * Builds one button per sprite, then keeps the framed button, the preview, the stored index and
 * the avatar in agreement. Awake must fill the option list before Start marks the worn one. A
 * later choice comes in through SetSkin, which stores it and redraws from the store.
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
    // Kept in sprite order, so an index into skinSprites also finds its button.
    options_.push_back(&copy);
  }
}

void BodyPartSystem::Start() {
  const int stored = engine().prefs().GetInt(bodyPartKey, 0);
  ShowPreview(stored);
  if (avatarMenu) avatarController = avatarMenu->GetComponent<AvatarController>();
  MarkWorn(stored);
}

// The option the avatar wears carries the selected frame from the start, so the
// player sees what they have before choosing. An index outside the list is
// worn as entry 0, and marked so.
void BodyPartSystem::MarkWorn(int stored) {
  const int worn = ResourceStorage::Has(skinSprites, stored) ? stored : 0;
  // Without a template or sprites there are no buttons, and even entry 0 would be out of range.
  if (static_cast<std::size_t>(worn) >= options_.size()) return;
  Select(*options_[static_cast<std::size_t>(worn)], worn);
}

void BodyPartSystem::Select(GameObject& option, int key) {
  actualSkinSelected = &option;
  skinSelectedKey = key;
  SetOwnImage(option, ResourceStorage::Entry(frames, 1));
}

void BodyPartSystem::SetSkin(GameObject& newEmojiSelected, int emojiKey) {
  // Unframed before the new one is framed: pressing the option already chosen would otherwise
  // leave it with the normal frame.
  if (actualSkinSelected) SetOwnImage(*actualSkinSelected, ResourceStorage::Entry(frames, 0));
  Select(newEmojiSelected, emojiKey);
  // Stored before UpdateAvatar, which redraws from the store.
  engine().prefs().SetInt(bodyPartKey, emojiKey);
  ShowPreview(engine().prefs().GetInt(bodyPartKey, 0));
  if (avatarController) avatarController->UpdateAvatar();
}

void BodyPartSystem::ShowPreview(int index) {
  if (skinUI)
    if (auto* preview = skinUI->GetComponent<Image>()) preview->SetSprite(ResourceStorage::Entry(skinSprites, index));
}

}  // namespace qf
