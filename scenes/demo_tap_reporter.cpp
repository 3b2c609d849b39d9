/*
 * Casts a ray for a pointer press and shows the name of the object hit.
 */
#include "scenes/demo_tap_reporter.h"

#include "platform/physics.h"

namespace qf {

void DemoTapReporter::Update() {
  Engine& e = engine();
  if (!e.input().pointerWentDown) return;
  const auto hit = e.RaycastFromScreen(e.input().pointer);
  if (label) label->SetText(hit ? "tapped " + hit->object().name() : std::string("missed"));
  // Raised for misses too, after the label changes.
  Tapped.Raise(*this);
}

}  // namespace qf
