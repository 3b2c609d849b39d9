#pragma once
// Reports what a pointer press hits in the demo scene: the real ray test from
// the main camera, its result in a label, and a Tapped event.
#include "platform/engine.h"
#include "platform/named_event.h"
#include "platform/ui.h"

namespace qf {

class DemoTapReporter : public Component {
 public:
  Text* label = nullptr;
  NamedEvent<DemoTapReporter> Tapped{"Tapped"};

  void Update() override;
};

}  // namespace qf
