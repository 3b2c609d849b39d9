#pragma once
// Pause and resume. Everything waits in game time, so stopping the clock
// freezes the match, the opponents and the decoration alike; audio goes on.
// While paused the pause panel stands in for the pause button: it offers
// resume and, through a button the scene wires, the way home. Escape presses
// whichever of the pause and resume buttons is shown.
#include "platform/object.h"

namespace qf {

class Button;
class Engine;

class Pause : public Component {
 public:
  Button* pauseButton = nullptr;     // the scene's; hidden while paused
  Button* resumeButton = nullptr;    // the scene's, on the panel
  GameObject* pausePanel = nullptr;  // the scene's; shown while paused
  void Update() override;
  void PauseButton();
  void Unpause();

 private:
  void ShowPaused(bool paused);
};

// The player can no longer see the screen (the page hidden, the phone turned
// upright): a match in play pauses as its pause button would, to be resumed by
// the player on coming back. A screen with no pause button shown is left as it is.
void PauseWhatPlays(Engine& engine);

}  // namespace qf
