#pragma once
// The local player's seat: turns a tap on the table, or the keys 1 to 5 (the
// figure at that place, left to right), into an answer, and shows the
// player's name and round emoji.
#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace qf {

class Figure;
class ResourceStorage;

class PlayerControl : public Component {
 public:
  Text* playerNickname = nullptr;       // the scene's
  Image* emoji = nullptr;               // the scene's
  Animation* emojiAnimation = nullptr;  // the one on the emoji image's object
  ResourceStorage* resourceStorage = nullptr;

  void Start() override;
  void Update() override;
  void PlayRoundEmoji();
  void PlayFinalEmoji();

 private:
  void Answer(Figure& figure);
  Figure* FigureAtPlace(std::size_t place) const;
};

}  // namespace qf
