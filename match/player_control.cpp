/*
 * Turns the local player's taps and key presses into answers: Update finds the figure meant and
 * Answer passes it the stored player name. The seat's emoji and light are played from outside, by
 * MatchController when a round or the match is won.
 */
#include "match/player_control.h"

#include "match/board_places.h"
#include "match/figure.h"
#include "match/figures.h"
#include "match/seat_light.h"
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
  // Several keys pressed in one frame are answered in the order of the list.
  for (KeyCode key : input.keysPressed)
    if (auto place = PlaceOfKey(key))
      if (Figure* figure = FigureAtPlace(*place)) Answer(*figure);
}

void PlayerControl::Answer(Figure& figure) {
  figure.PlayerAnswer(engine().prefs().GetString("PlayerName"));  // the name as stored now
}

Figure* PlayerControl::FigureAtPlace(std::size_t place) const {
  const auto* board = engine().FindObjectOfType<Figures>();
  // The board is asked anew at each key press because the slots move every round. The qf:: is
  // needed, since this method's own name hides the free function.
  GameObject* o = board ? qf::FigureAtPlace(engine(), board->FigureObjects(), place) : nullptr;
  return o ? o->GetComponent<Figure>() : nullptr;
}

void PlayerControl::PlayRoundEmoji() {
  if (emojiAnimation) emojiAnimation->Play("EmojiRound");
  if (auto* light = GetComponent<SeatLight>()) light->Light();
}

void PlayerControl::PlayFinalEmoji() {
  if (emojiAnimation) emojiAnimation->Play("EmojiFinal");
}

}  // namespace qf
