#pragma once
// Pause and resume. Everything waits in game time, so stopping the clock
// freezes the match, the opponents and the decoration alike; audio goes on.
#include "platform/object.h"

namespace qf {

class Pause : public Component {
 public:
  void PauseButton();
  void Unpause();
};

}  // namespace qf
