/*
 * Looks up at the start whether its emoji is owned; a press selects it in the shop, then switches
 * the shop's buttons to match that remembered state.
 */
#include "profile/emoji_button.h"

#include "profile/emoji_system.h"

namespace qf {

void EmojiButton::Start() {
  emojiSystem = engine().FindObjectOfType<EmojiSystem>(true);
  isOwned = engine().prefs().GetInt(EmojiSystem::OwnedKey(keyEmoji), 0);
}

void EmojiButton::EmojiSelected() {
  if (!emojiSystem) return;
  emojiSystem->SelectingEmoji(gameObject(), keyEmoji);
  if (isOwned == 0) emojiSystem->NoAcquiredEmoji();
  if (isOwned == 1) emojiSystem->AcquiredEmoji();
}

}  // namespace qf
