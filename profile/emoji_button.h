#pragma once
// One emoji of the shop.
#include "platform/engine.h"

namespace qf {

class EmojiSystem;

class EmojiButton : public Component {
 public:
  int keyEmoji = 0;  // its emoji index, set by the shop
  int isOwned = 0;   // 1 when owned
  EmojiSystem* emojiSystem = nullptr;

  void Start() override;
  void EmojiSelected();
};

}  // namespace qf
