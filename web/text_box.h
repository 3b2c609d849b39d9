#pragma once
// The page's own text box, laid over the input field the screen shows: a phone
// opens its keyboard only for a real text element of the page. The field stays
// the game's (its limit, its filter); the box mirrors it and hands over what is
// typed there and the Return that confirms it.
#include <functional>
#include <optional>
#include <string>

#include "platform/math.h"

namespace qf {

class Engine;
class InputField;

// Where the box goes, in the page's pixels from the canvas's top-left corner, and what it shows.
struct TextBox {
  float left = 0, top = 0, width = 0, height = 0;
  std::string text;
  std::string placeholder;
  friend bool operator==(const TextBox&, const TextBox&) = default;
};

class PageTextBox {
 public:
  // A point of the engine's screen to the page's pixels over the canvas (the letterbox).
  using ScreenToPage = std::function<Vec2(Vec2)>;
  explicit PageTextBox(ScreenToPage toPage) : toPage_(std::move(toPage)) {}

  // After a frame: true when the page's box must change (shown, moved, hidden or
  // given another text); box() then says how.
  bool Follow(const Engine& engine);
  const std::optional<TextBox>& box() const { return box_; }

  // What the page's box now holds, and its Return.
  void Typed(Engine& engine, const std::string& text);
  static void Confirmed(Engine& engine);

 private:
  static InputField* Shown(const Engine& engine);
  ScreenToPage toPage_;
  std::optional<TextBox> box_;
};

}  // namespace qf
