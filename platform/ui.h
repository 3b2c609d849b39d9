#pragma once
// The user-interface models that the back ends draw: labels, image slots,
// buttons, input fields and panels. Screen-space widgets are laid out on a
// 1280x720 reference canvas; SpriteRenderer draws an image in the 3-D scene.
#include <string>
#include <string_view>

#include "platform/object.h"

namespace qf {

// An image: an entry of one of the catalogue's lists ("emojis", "figures", ...).
struct Sprite {
  std::string list;
  int index = -1;
  bool valid() const { return !list.empty() && index >= 0; }
  friend bool operator==(const Sprite&, const Sprite&) = default;
};

enum class Align { Left, Center, Right };

class Widget : public Component {
 public:
  Vec2 center{640, 360};  // reference-canvas pixels, from the top-left corner
  Vec2 size{100, 40};
  int layer = 0;  // drawn in increasing layer, then scene order
  bool Contains(Vec2 p) const {
    return p.x >= center.x - size.x / 2 && p.x <= center.x + size.x / 2 && p.y >= center.y - size.y / 2 &&
           p.y <= center.y + size.y / 2;
  }
};

class Text final : public Widget {
 public:
  float fontSize = 28;
  Color color{1, 1, 1, 1};
  Align align = Align::Center;
  bool bold = false;

  const std::string& text() const { return text_; }
  void SetText(std::string text);  // every assignment is traced, also of the same text

 private:
  std::string text_;
};

// Shared by the screen-space and the scene image: what is drawn and its tint.
class ImageSlot {
 public:
  const Sprite& sprite() const { return sprite_; }
  Color color() const { return color_; }
  void SetColor(Color c) { color_ = c; }

 protected:
  void Assign(GameObject& object, Sprite sprite);
  Sprite sprite_;
  Color color_{1, 1, 1, 1};
};

class Image final : public Widget, public ImageSlot {
 public:
  void SetSprite(Sprite s) { Assign(gameObject(), std::move(s)); }
};

class SpriteRenderer final : public Component, public ImageSlot {
 public:
  Vec2 size{0.2f, 0.2f};  // world units, in the object's local XZ plane when flat, else XY
  bool flat = false;      // lies on the table instead of standing up
  void SetSprite(Sprite s) { Assign(gameObject(), std::move(s)); }
};

class Panel final : public Widget {
 public:
  Color background{0, 0, 0, 0.6f};
  float cornerRadius = 16;
};

class Button final : public Widget {
 public:
  std::string label;
  Color color{0.2f, 0.5f, 0.9f, 1};
  bool interactable = true;
  Event<> onClick;

  // A press as the pointer gives it: refused while hidden or not interactable.
  bool Press();
};

class InputField final : public Widget {
 public:
  int characterLimit = 0;  // in characters (code points); 0 means no limit
  std::string placeholder;
  Event<const std::string&> onValueChanged;
  Event<const std::string&> onEndEdit;

  const std::string& text() const { return text_; }
  void SetText(std::string text);  // cut to the limit
  // Appends one typed character; false when the limit refuses it.
  bool Type(std::string_view utf8Character);
  void EndEdit() { onEndEdit.Raise(text_); }

 private:
  std::string text_;
};

}  // namespace qf
