#pragma once
// The demo scene's clock: counts ticks on a timer into a label and raises Tick
// each time, so scripts can act on an event (`on Tick +0.1 ...`).
#include "platform/engine.h"
#include "platform/named_event.h"
#include "platform/ui.h"

namespace qf {

class DemoTicker : public Component {
 public:
  Text* label = nullptr;
  Button* startButton = nullptr;
  Button* stopButton = nullptr;
  float interval = 0.5f;  // game seconds between ticks
  NamedEvent<DemoTicker> Tick{"Tick"};
  NamedEvent<DemoTicker> Stopped{"Stopped"};

  void Awake() override;
  void Start() override;
  void Begin();  // does nothing while already ticking
  void Stop();
  int ticks() const { return ticks_; }
  bool running() const { return running_; }

 private:
  Routine Count();
  bool running_ = false;
  int ticks_ = 0;
};

}  // namespace qf
