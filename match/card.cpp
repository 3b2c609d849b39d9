/*
 * Waits six seconds in a coroutine, then calls Remove().
 */
#include "match/card.h"

namespace qf {

Routine Card::HideCard() {
  co_await Wait(6.0f);
  Remove();
}

}  // namespace qf
