/*
 * Pauses by zeroing the time scale; resuming sets it to 1, whatever scale ran before.
 */
#include "menus/pause.h"

#include "platform/engine.h"
#include "platform/ui.h"

namespace qf {

void Pause::Update() {
  if (!engine().input().KeyPressed(KeyCode::Escape)) return;
  // Stops at the first press that takes: pausing shows the resume button, which the same Escape
  // would otherwise press next, undoing the pause.
  for (Button* button : {pauseButton, resumeButton})
    if (button && button->Press()) return;
}

void Pause::PauseButton() {
  engine().SetTimeScale(0);
  ShowPaused(true);
}

void Pause::Unpause() {
  engine().SetTimeScale(1);
  ShowPaused(false);
}

void Pause::ShowPaused(bool paused) {
  if (pauseButton) pauseButton->gameObject().SetActive(!paused);
  if (pausePanel) pausePanel->SetActive(paused);
}

void PauseWhatPlays(Engine& engine) {
  for (Pause* pause : engine.FindObjectsOfType<Pause>())
    if (pause->pauseButton) pause->pauseButton->Press();
}

}  // namespace qf
