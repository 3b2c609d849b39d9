#include "menus/pause.h"

#include "platform/engine.h"
#include "platform/ui.h"

namespace qf {

void Pause::Update() {
  if (!engine().input().KeyPressed(KeyCode::Escape)) return;
  for (Button* button : {pauseButton, resumeButton})
    if (button && button->Press()) return;
}

void Pause::PauseButton() { engine().SetTimeScale(0); }

void Pause::Unpause() { engine().SetTimeScale(1); }

}  // namespace qf
