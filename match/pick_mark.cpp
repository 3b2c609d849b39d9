#include "match/pick_mark.h"

#include <cstdio>

#include "platform/physics.h"

namespace qf {

void PickMark::Show(bool correct) {
  if (!mark) return;
  mark->SetActive(true);
  if (auto* image = mark->GetComponent<SpriteRenderer>()) image->SetSprite(correct ? right : wrong);
  if (auto* clips = mark->GetComponent<Animation>()) clips->Play(correct ? "Right" : "Wrong");
  if (!correct)
    if (auto* shake = GetComponent<Animation>()) shake->Play("Wrong");
}

void PickMark::ShowLate() {
  if (!late || (mark && mark->activeSelf())) return;
  LabelLate(kTooLate, 0);
  RevealLate();
}

void PickMark::ShowLate(int millis) {
  if (!late) return;
  // The pick's own mark gives way: the pick was right, but not first.
  if (mark && mark->activeSelf()) mark->SetActive(false);
  char margin[32];
  std::snprintf(margin, sizeof margin, "Too late +%.2f s", millis / 1000.0);
  // The label grows to hold the margin, by as much on each side.
  LabelLate(margin, 96);
  RevealLate();
}

void PickMark::LabelLate(const std::string& text, float wider) {
  const float grow = wider - widened_;
  widened_ = wider;
  if (auto* pill = late->GetComponent<Widget>()) pill->size.x += grow;
  for (GameObject* child : late->children())
    if (auto* label = child->GetComponent<Text>()) {
      label->size.x += grow;
      if (label->text() != text) label->SetText(text);
    }
}

void PickMark::RevealLate() {
  late->SetActive(true);
  PlaceLate();
  if (auto* clips = late->GetComponent<Animation>()) clips->Play("Late");
  // Each late tap shows it anew, for the whole time.
  StopAllCoroutines();
  StartCoroutine(&PickMark::HideLateAfter, lateSeconds);
}

Routine PickMark::HideLateAfter(float seconds) {
  co_await Wait(seconds);
  if (late) late->SetActive(false);
}

void PickMark::Hide() {
  if (mark && mark->activeSelf()) mark->SetActive(false);
  if (late && late->activeSelf()) {
    StopAllCoroutines();
    late->SetActive(false);
  }
}

// Over the slot, not the figure: a figure that hops would carry the label with
// it. Straight above it as drawn: a point above it in the scene is drawn
// further out from the middle of the view.
void PickMark::PlaceLate() {
  const Camera* camera = engine().mainCamera();
  if (!camera) return;
  const GameObject* slot = gameObject().parent() ? gameObject().parent() : &gameObject();
  const auto base = camera->WorldToScreenPoint(slot->position());
  const auto above = camera->WorldToScreenPoint(slot->position() + lateAbove);
  if (!base || !above) return;
  const Vec2 at = engine().ScreenToCanvas({base->x, above->y});
  if (auto* widget = late->GetComponent<Widget>()) widget->center = at;
  for (GameObject* child : late->children())
    if (auto* widget = child->GetComponent<Widget>()) widget->center = at;
}

}  // namespace qf
