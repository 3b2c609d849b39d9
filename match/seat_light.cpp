/*
 * Keeps the glow on until the last of several overlapping lights has ended.
 */
#include "match/seat_light.h"

namespace qf {

void SeatLight::Light() {
  if (!glow) return;
  glow->SetActive(true);
  StartCoroutine(LightFor());
}

Routine SeatLight::LightFor() {
  ++lit_;
  co_await Wait(seconds);
  if (--lit_ == 0 && glow) glow->SetActive(false);
}

}  // namespace qf
