#pragma once
// A fixed card laid out in the scene: it leaves like a dealt card but draws
// nothing, and hides itself 6 s after it went live in every mode.
#include "match/table_card.h"

namespace qf {

class Card : public TableCard {
 protected:
  Routine HideCard() override;
};

}  // namespace qf
