#pragma once
// What a figure shows of the local player's pick, in the frame of the pick: a
// mark over it that pops in ("Right" or "Wrong", a clip of the mark's own),
// and a shake of the figure itself when the pick was wrong. It sits on the
// figure; the mark is a hidden sub-object with an image and those two clips.
#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace qf {

class PickMark : public Component {
 public:
  GameObject* mark = nullptr;  // the scene's
  Sprite right, wrong;         // the scene's

  void Show(bool correct);
  void Hide();
};

}  // namespace qf
