/*
 * Shows or hides the verdict on a pick; without a mark object neither method does anything, so a
 * wrong pick does not shake the figure either.
 */
#include "match/pick_mark.h"

namespace qf {

void PickMark::Show(bool correct) {
  if (!mark) return;
  mark->SetActive(true);
  if (auto* image = mark->GetComponent<SpriteRenderer>()) image->SetSprite(correct ? right : wrong);
  if (auto* clips = mark->GetComponent<Animation>()) clips->Play(correct ? "Right" : "Wrong");
  if (!correct)
    if (auto* shake = GetComponent<Animation>()) shake->Play("Wrong");
}

void PickMark::Hide() {
  if (mark && mark->activeSelf()) mark->SetActive(false);
}

}  // namespace qf
