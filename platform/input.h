#pragma once
// The input of one frame, as game code and the UI routing see it. Input
// sources (the back end's events, then the script's) fill it in the frame's
// input phase; what happened this frame is cleared when the frame ends, what
// is held (the pointer's button, its position) is kept.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"

namespace qf {

// Keys by their usual names ("1", "A", "Escape", "Return", ...).
enum class KeyCode {
  Digit0,
  Digit1,
  Digit2,
  Digit3,
  Digit4,
  Digit5,
  Digit6,
  Digit7,
  Digit8,
  Digit9,
  A,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  Escape,
  Return,
  Backspace,
  Delete,
  Tab,
  Space,
  Left,
  Right,
  Up,
  Down,
  Home,
  End,
  F11,
};
std::optional<KeyCode> KeyFromName(std::string_view name);  // names are matched without regard to case
std::string_view KeyName(KeyCode key);

struct Input {
  // The primary pointer: the left mouse button, or the first finger down.
  // `pointerWentDown` is a press this frame that the UI did not take: when a
  // press lands on a button or an input field, the engine's UI routing takes
  // it and clears this, so the table's ray test never sees it.
  bool pointerWentDown = false;
  bool pointerWentUp = false;
  bool pointerHeld = false;
  Vec2 pointer{};                    // screen position, pixels from the top-left corner
  std::vector<KeyCode> keysPressed;  // this frame, in order
  // Typed this frame, UTF-8. A focused field takes the frame's caret and
  // delete keys first, then this text, then Return (which ends the edit).
  std::string text;
  float wheel = 0;  // wheel steps this frame: positive away from the player (content up)

  void PressAt(Vec2 screen) {
    pointerWentDown = pointerHeld = true;
    pointer = screen;
  }
  void ReleaseAt(Vec2 screen) {
    pointerWentUp = true;
    pointerHeld = false;
    pointer = screen;
  }
  void PressKey(KeyCode key) { keysPressed.push_back(key); }
  void TypeText(std::string_view utf8) { text += utf8; }
  void Wheel(float steps) { wheel += steps; }
  bool KeyPressed(KeyCode key) const;
  // What happened this frame goes; the held button and the position stay.
  void EndFrame() {
    pointerWentDown = pointerWentUp = false;
    keysPressed.clear();
    text.clear();
    wheel = 0;
  }
};

class Engine;

// One provider of a frame's input. Pump is called once a frame, in the input
// phase, in the order of the engine's list of sources.
class InputSource {
 public:
  virtual ~InputSource() = default;
  virtual void Pump(Engine& engine, Input& input) = 0;
};

}  // namespace qf
