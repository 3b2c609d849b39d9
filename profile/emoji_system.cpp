/*
 * Builds the shop's buttons from emojiSprites and carries out choices and purchases on the
 * selected one. Ownership and the chosen emojis live in the preferences, while coins, the badge
 * and each button's isOwned are copies that must be updated after a purchase. SelectingEmoji has
 * to come first: the three actions work on the object and index it keeps.
 */
#include "profile/emoji_system.h"

#include <optional>
#include <vector>

#include "profile/emoji_button.h"
#include "profile/option_images.h"
#include "profile/resource_storage.h"

namespace qf {

namespace {
constexpr std::size_t kEmojiChild = 0;
constexpr std::size_t kBadgeChild = 1;
constexpr int kOwnedBadgeFrame = 2;
}  // namespace

void EmojiSystem::Awake() {
  Prefs& prefs = engine().prefs();
  // The first two emojis belong to every player; they are marked before the loop below reads
  // ownership for the badges.
  prefs.SetInt(OwnedKey(0), 1);
  prefs.SetInt(OwnedKey(1), 1);
  if (!emojiBase) return;
  for (std::size_t i = 0; i < emojiSprites.size(); ++i) {
    const int index = static_cast<int>(i);
    GameObject& copy = engine().Instantiate(emojiBase, {}, {}, &gameObject());
    SetChildImage(copy, kEmojiChild, emojiSprites[i]);
    // EmojiButton::Start builds its ownership key from this index, so it is set before the copy is
    // activated.
    if (auto* button = copy.GetComponent<EmojiButton>()) button->keyEmoji = index;
    if (prefs.GetInt(OwnedKey(index), 0) == 1)
      SetChildImage(copy, kBadgeChild, ResourceStorage::Entry(frames, kOwnedBadgeFrame));
    copy.SetActive(true);
  }
}

void EmojiSystem::Start() {
  Preview(finalEmojiUI, "FinalEmoji");
  Preview(roundEmojiUI, "RoundEmoji");
  coins = engine().prefs().GetInt("MyCoins", 0);
  ShowCoins();
}

void EmojiSystem::SelectingEmoji(GameObject& newEmojiSelected, int emojiKey) {
  // Resetting the old frame first matters when the same emoji is pressed again: it ends as
  // selected, not normal.
  if (actualEmojiSelected) SetOwnImage(*actualEmojiSelected, ResourceStorage::Entry(frames, 0));
  actualEmojiSelected = &newEmojiSelected;
  emojiSelectedKey = emojiKey;
  SetOwnImage(newEmojiSelected, ResourceStorage::Entry(frames, 1));
}

void EmojiSystem::AcquiredEmoji() {
  SetInteractable(victoryButton, true);
  SetInteractable(roundButton, true);
  SetInteractable(buyButton, false);
}

void EmojiSystem::NoAcquiredEmoji() {
  SetInteractable(victoryButton, false);
  SetInteractable(roundButton, false);
  SetInteractable(buyButton, true);
}

void EmojiSystem::SetVictoryEmoji() {
  if (!actualEmojiSelected) return;
  engine().prefs().SetInt("FinalEmoji", emojiSelectedKey);
  Preview(finalEmojiUI, "FinalEmoji");
}

void EmojiSystem::SetRoundEmoji() {
  if (!actualEmojiSelected) return;
  engine().prefs().SetInt("RoundEmoji", emojiSelectedKey);
  Preview(roundEmojiUI, "RoundEmoji");
}

void EmojiSystem::BuyEmoji() {
  if (!actualEmojiSelected) return;
  Prefs& prefs = engine().prefs();
  // The check, the payment and the emoji are one step of the store: a second
  // copy of the game cannot spend the same coins in between, and a crash
  // leaves both halves of the purchase on disk or neither.
  const std::optional<std::vector<std::int32_t>> bought =
      prefs.UpdateInts({"MyCoins", OwnedKey(emojiSelectedKey)}, 0,
                       [](const std::vector<std::int32_t>& now) -> std::optional<std::vector<std::int32_t>> {
                         // At a price of 5, a balance of 12 becomes 7 and the ownership value 1; a
                         // balance of 5 still buys and leaves 0, while 4 is refused.
                         if (now[0] < kPrice) return std::nullopt;
                         return {{now[0] - kPrice, 1}};
                       });
  if (!bought) {
    // An advert's reward goes to the store and not to this copy, so the balance is read again
    // before it is shown.
    coins = prefs.GetInt("MyCoins", 0);
    ShowCoins();
    if (shopMessage) shopMessage->SetText("Not enough coins");
    if (adNudge) adNudge->Play();
    return;
  }
  coins = bought->front();
  if (shopMessage) shopMessage->SetText({});
  ShowCoins();
  SetChildImage(*actualEmojiSelected, kBadgeChild, ResourceStorage::Entry(frames, kOwnedBadgeFrame));
  // The button read its ownership in Start; without this, its next press would offer the emoji for
  // sale again.
  if (auto* button = actualEmojiSelected->GetComponent<EmojiButton>()) button->isOwned = 1;
  AcquiredEmoji();
}

void EmojiSystem::ShowCoins() {
  if (myCoins)
    if (auto* label = myCoins->GetComponent<Text>()) label->SetText(std::to_string(coins));
}

void EmojiSystem::Preview(GameObject* node, const char* key) {
  if (node)
    if (auto* image = node->GetComponent<Image>())
      image->SetSprite(ResourceStorage::Entry(emojiSprites, engine().prefs().GetInt(key, 0)));
}

}  // namespace qf
