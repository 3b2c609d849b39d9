#pragma once
// The emoji shop: every emoji as a button with its owned badge, the round and
// victory previews, the balance, and three actions on the selected emoji:
// make it the victory emoji, make it the round emoji, or buy it for 5 coins.
#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace qf {

class EmojiSystem : public Component {
 public:
  static constexpr int kPrice = 5;

  std::vector<Sprite> emojiSprites;  // in emoji-index order, as the catalogue's `emojis`
  // One emoji button: its own image is its frame, its first child the emoji,
  // its second the owned badge, and it carries an EmojiButton.
  Prefab emojiBase;
  std::vector<Sprite> frames;          // 0: normal, 1: selected, 2: owned badge
  GameObject* finalEmojiUI = nullptr;  // carries the victory preview image
  GameObject* roundEmojiUI = nullptr;  // carries the round preview image
  Button* victoryButton = nullptr;
  Button* roundButton = nullptr;
  Button* buyButton = nullptr;
  GameObject* myCoins = nullptr;  // carries the balance label
  Text* shopMessage = nullptr;    // says why a purchase was refused
  Animation* adNudge = nullptr;   // its default clip points at the advert when the coins fall short
  int coins = 0;
  GameObject* actualEmojiSelected = nullptr;  // selected last in this visit
  int emojiSelectedKey = 0;

  static std::string OwnedKey(int emoji) { return "Emoji" + std::to_string(emoji); }

  void Awake() override;
  void Start() override;
  void SelectingEmoji(GameObject& newEmojiSelected, int emojiKey);
  void AcquiredEmoji();
  void NoAcquiredEmoji();
  // Each does nothing until an emoji has been selected.
  void SetVictoryEmoji();
  void SetRoundEmoji();
  void BuyEmoji();

 private:
  void ShowCoins();
  void Preview(GameObject* node, const char* key);
  static void SetInteractable(Button* button, bool on) {
    if (button) button->interactable = on;
  }
};

}  // namespace qf
