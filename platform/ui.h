#pragma once
// The user-interface models that the back ends draw: labels, image slots,
// buttons, input fields and panels. Screen-space widgets are laid out on a
// 1280x720 reference canvas (720x1280 while the view is upright, see
// platform/arrangement.h); SpriteRenderer draws an image in the 3-D scene.
//
// Place and size: a widget is drawn, and hit, at its `center` on the canvas
// with its `size` scaled by its object's world scale (x and y), about the
// centre. The object's position and rotation do not move it: widgets live on
// the canvas, not in the scene, and an animation that scales the object (a
// pulse) grows and shrinks what is drawn and what a press can hit.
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

// A rectangle on the canvas: its centre and its full size.
struct CanvasRect {
  Vec2 center;
  Vec2 size;
  bool Contains(Vec2 p) const {
    return p.x >= center.x - size.x / 2 && p.x <= center.x + size.x / 2 && p.y >= center.y - size.y / 2 &&
           p.y <= center.y + size.y / 2;
  }
};

enum class WidgetKind { Text, Image, Panel, Button, InputField };

class Widget : public Component {
 public:
  explicit Widget(WidgetKind kind) : kind_(kind) {}
  WidgetKind kind() const { return kind_; }
  Vec2 center{640, 360};  // reference-canvas pixels, from the top-left corner
  Vec2 size{100, 40};
  int layer = 0;  // drawn in increasing layer, then scene order

  void Awake() override;
  ~Widget() override;
  // Where it is drawn and can be hit (see the rule at the top).
  CanvasRect DrawnRect() const;
  bool Contains(Vec2 canvasPoint) const { return DrawnRect().Contains(canvasPoint); }

 private:
  WidgetKind kind_;
};

class Text final : public Widget {
 public:
  Text() : Widget(WidgetKind::Text) {}
  float fontSize = 28;
  Color color{1, 1, 1, 1};
  Align align = Align::Center;
  bool bold = false;
  bool wrap = false;  // breaks between words to fit its width; line breaks are kept either way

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
  Image() : Widget(WidgetKind::Image) {}
  void SetSprite(Sprite s) { Assign(gameObject(), std::move(s)); }
};

class SpriteRenderer final : public Component, public ImageSlot {
 public:
  void Awake() override;
  ~SpriteRenderer() override;
  Vec2 size{0.2f, 0.2f};  // world units, in the object's local XZ plane when flat, else XY
  bool flat = false;      // lies on the table instead of standing up
  void SetSprite(Sprite s) { Assign(gameObject(), std::move(s)); }
};

class Panel final : public Widget {
 public:
  Panel() : Widget(WidgetKind::Panel) {}
  Color background{0, 0, 0, 0.6f};
  float cornerRadius = 16;
  // A dialog's panel: a press on it goes no further, to nothing drawn beneath
  // it (buttons, fields, the table's ray test); what sits on top still takes it.
  bool blocksPresses = false;
};

class Button final : public Widget {
 public:
  Button() : Widget(WidgetKind::Button) {}
  std::string label;
  Color color{0.2f, 0.5f, 0.9f, 1};
  bool interactable = true;
  Event<> onClick;

  // A press as the pointer gives it: refused while hidden or not interactable.
  bool Press();

  // The look the renderer draws: disabled while not interactable, pressed
  // while the pointer that pressed it is held.
  enum class Look { Normal, Pressed, Disabled };
  Look look() const { return !interactable ? Look::Disabled : held_ ? Look::Pressed : Look::Normal; }

 private:
  friend class Engine;  // the UI routing holds and lets go
  bool held_ = false;
};

class InputField final : public Widget {
 public:
  InputField() : Widget(WidgetKind::InputField) {}
  int characterLimit = 0;  // in characters (code points); 0 means no limit
  std::string placeholder;
  Event<const std::string&> onValueChanged;
  Event<const std::string&> onEndEdit;

  const std::string& text() const { return text_; }
  void SetText(std::string text);  // cut to the limit; the caret goes to the end
  // Inserts one typed character at the caret; false when the limit refuses it.
  bool Type(std::string_view utf8Character);
  // Removes the character before the caret; false at the start.
  bool Backspace();
  void MoveCaret(int characters);       // kept within the text
  int caret() const { return caret_; }  // in characters from the start
  bool focused() const { return focused_; }
  void EndEdit() { onEndEdit.Raise(text_); }

 private:
  // The new text with the caret at `caret` characters (-1: the end), set
  // before the change is told.
  void Replace(std::string text, int caret);
  friend class Engine;  // the UI routing gives and takes the focus
  std::string text_;
  int caret_ = 0;
  bool focused_ = false;
};

}  // namespace qf
