#pragma once
// What a figure shows of the local player's pick, in the frame of the pick: a
// mark over it that pops in ("Right" or "Wrong", a clip of the mark's own),
// and a shake of the figure itself when the pick was wrong. It sits on the
// figure; the mark is a hidden sub-object with an image and those two clips.
//
// A tap that comes once the round is decided is answered too, so that no tap
// goes unseen: a "Too late" label over the figure for a moment. The label is a
// canvas widget, so it is placed where the figure's slot is drawn (the slots
// stand still while a round is decided).
#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace qf {

// The label's word, with a margin after it when the referee gives one.
inline constexpr const char* kTooLate = "Too late";

class PickMark : public Component {
 public:
  GameObject* mark = nullptr;  // the scene's
  Sprite right, wrong;         // the scene's
  // The scene's, hidden: a panel with a clip "Late", and its text under it.
  GameObject* late = nullptr;
  Vec3 lateAbove{0, 1.2f, 0};  // where the label stands over the figure's slot, in world units
  float lateSeconds = 0.9f;    // how long it stays

  void Show(bool correct);
  // A figure that shows its pick of this card keeps it: that answer stands.
  void ShowLate();
  // Told by the referee: a right pick that came later than the winner's, by this much.
  void ShowLate(int millis);
  void Hide();

 private:
  float widened_ = 0;  // how much wider than the scene made it the label stands, to hold a margin
  // The label's text, at the scene's width and `wider` more.
  void LabelLate(const std::string& text, float wider);
  void RevealLate();
  Routine HideLateAfter(float seconds);
  void PlaceLate();
};

}  // namespace qf
