#pragma once
// Pause and resume. Everything waits in game time, so stopping the clock
// freezes the match, the opponents and the decoration alike; audio goes on.
// Escape presses whichever of the pause and resume buttons is shown.
#include "platform/object.h"

namespace qf {

class Button;

class Pause : public Component {
 public:
  Button* pauseButton = nullptr;   // the scene's
  Button* resumeButton = nullptr;  // the scene's
  void Update() override;
  void PauseButton();
  void Unpause();
};

}  // namespace qf
