#include "menus/pause.h"

#include "platform/engine.h"

namespace qf {

void Pause::PauseButton() { engine().SetTimeScale(0); }

void Pause::Unpause() { engine().SetTimeScale(1); }

}  // namespace qf
