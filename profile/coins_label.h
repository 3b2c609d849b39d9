#pragma once
// Shows the coin balance in its label when the scene starts.
#include "platform/engine.h"
#include "platform/ui.h"

namespace qf {

class CoinsLabel : public Component {
 public:
  void Start() override {
    if (auto* label = GetComponent<Text>()) label->SetText(std::to_string(engine().prefs().GetInt("MyCoins", 0)));
  }
};

}  // namespace qf
