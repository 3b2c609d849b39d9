#pragma once
// The option buttons of the avatar pickers and the emoji shop: an object whose
// own image is its frame and whose children are further image slots.
#include <cstddef>

#include "platform/object.h"
#include "platform/ui.h"

namespace qf {

inline void SetOwnImage(GameObject& button, const Sprite& sprite) {
  if (auto* image = button.GetComponent<Image>()) image->SetSprite(sprite);
}

inline void SetChildImage(GameObject& button, std::size_t child, const Sprite& sprite) {
  if (GameObject* slot = button.GetChild(child))
    if (auto* image = slot->GetComponent<Image>()) image->SetSprite(sprite);
}

}  // namespace qf
