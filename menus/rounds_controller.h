#pragma once
// The mode selector of the menu: the mode panel's buttons pick the next
// match's mode (the rows of the mode table marked for the panel, in order),
// and the star shows whether the chosen rounds mode has been won. The chosen
// mode's button stays marked.
#include <string_view>
#include <vector>

#include "platform/object.h"

namespace qf {

class Button;
class PlayButton;
class Widget;

class RoundsController : public Component {
 public:
  PlayButton* playButton = nullptr;  // found at the first frame
  GameObject* star = nullptr;        // this object's first child
  std::vector<Button*> modeButtons;  // the scene's, in the panel's order
  Widget* modeMark = nullptr;        // the scene's: set around the chosen mode's button

  void Start() override;
  // Called by the mode buttons with their place on the panel, 0 for the first.
  void SetRounds(int index);

 private:
  bool HasStar(std::string_view modeKey) const;
  void MarkChosen();
};

}  // namespace qf
