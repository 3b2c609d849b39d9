#pragma once
// The pointer as game code sees it during one frame. Back ends and the script
// fill it in the frame's input phase; it is cleared when the frame ends.
#include "platform/math.h"

namespace qf {

struct Input {
  bool pointerWentDown = false;  // the primary pointer (first touch, left button) went down this frame
  Vec2 pointer{};                // screen position, pixels from the top-left corner

  void PressAt(Vec2 screen) {
    pointerWentDown = true;
    pointer = screen;
  }
};

}  // namespace qf
