#pragma once
// The mode selector of the menu: five mode buttons pick the next match's mode,
// and the star shows whether the chosen rounds mode has been won.
#include <array>
#include <string>

#include "platform/object.h"

namespace qf {

class PlayButton;

class RoundsController : public Component {
 public:
  std::array<int, 3> rounds{15, 30, 50};
  // 0-2 are the rounds modes (and their star keys), 3 the online duel, 4 practice.
  std::array<std::string, 5> modeKeys{"15rounds", "30rounds", "50rounds", "PVP", "Practice"};
  PlayButton* playButton = nullptr;  // found at the first frame
  GameObject* star = nullptr;        // this object's first child

  void Start() override;
  // Called by the mode buttons with their index, 0 to 4.
  void SetRounds(int index);

 private:
  bool HasStar(const std::string& modeKey) const;
};

}  // namespace qf
