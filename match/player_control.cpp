#include "match/player_control.h"

#include "match/figure.h"
#include "profile/resource_storage.h"

namespace qf {

void PlayerControl::Start() {
  if (playerNickname) playerNickname->SetText(engine().prefs().GetString("PlayerName"));
  resourceStorage = engine().FindObjectOfType<ResourceStorage>(true);
  if (emoji) {
    if (resourceStorage)
      emoji->SetSprite(ResourceStorage::Entry(resourceStorage->emojis, engine().prefs().GetInt("RoundEmoji", 0)));
    emojiAnimation = emoji->gameObject().GetComponent<Animation>();
  }
}

void PlayerControl::Update() {
  const Input& input = engine().input();
  if (!input.pointerWentDown) return;
  if (engine().timeScale() <= 0) return;  // paused: the table is frozen, its figures too
  const auto hit = engine().RaycastFromScreen(input.pointer);
  if (!hit) return;
  if (auto* figure = hit->object().GetComponent<Figure>())
    figure->PlayerAnswer(engine().prefs().GetString("PlayerName"));  // the name as stored now
}

void PlayerControl::PlayRoundEmoji() {
  if (emojiAnimation) emojiAnimation->Play("EmojiRound");
}

void PlayerControl::PlayFinalEmoji() {
  if (emojiAnimation) emojiAnimation->Play("EmojiFinal");
}

}  // namespace qf
