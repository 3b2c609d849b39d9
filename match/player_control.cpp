#include "match/player_control.h"

#include <algorithm>

#include "match/figure.h"
#include "match/figures.h"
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
  if (engine().timeScale() <= 0) return;  // paused: the table is frozen, its figures too
  if (input.pointerWentDown)
    if (const auto hit = engine().RaycastFromScreen(input.pointer))
      if (auto* figure = hit->object().GetComponent<Figure>()) Answer(*figure);
  for (KeyCode key : input.keysPressed) {
    const int place = static_cast<int>(key) - static_cast<int>(KeyCode::Digit1);
    if (place < 0 || place >= 5) continue;
    if (Figure* figure = FigureAtPlace(static_cast<std::size_t>(place))) Answer(*figure);
  }
}

void PlayerControl::Answer(Figure& figure) {
  figure.PlayerAnswer(engine().prefs().GetString("PlayerName"));  // the name as stored now
}

Figure* PlayerControl::FigureAtPlace(std::size_t place) const {
  const auto* board = engine().FindObjectOfType<Figures>();
  if (!board) return nullptr;
  // Left to right as the player sees the table: by screen x, or world x without a camera.
  const Camera* camera = engine().mainCamera();
  auto screenX = [camera](const GameObject* o) {
    if (camera)
      if (auto p = camera->WorldToScreenPoint(o->position())) return p->x;
    return o->position().x;
  };
  std::vector<std::pair<float, Figure*>> shown;
  for (GameObject* o : board->FigureObjects())
    if (o && o->activeInHierarchy())
      if (auto* figure = o->GetComponent<Figure>()) shown.emplace_back(screenX(o), figure);
  std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return place < shown.size() ? shown[place].second : nullptr;
}

void PlayerControl::PlayRoundEmoji() {
  if (emojiAnimation) emojiAnimation->Play("EmojiRound");
}

void PlayerControl::PlayFinalEmoji() {
  if (emojiAnimation) emojiAnimation->Play("EmojiFinal");
}

}  // namespace qf
