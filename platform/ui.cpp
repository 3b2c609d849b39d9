/*
 * Ties widgets and scene sprites to the engine's registers and holds the editing rules of input
 * fields. SetText, Type and Backspace all go through Replace, which applies the limit, places the
 * caret, stores the text, traces it and raises the change event, in that order. The caret counts
 * characters and is turned into a byte offset only to cut the string.
 */
#include "platform/ui.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"
#include "platform/utf8.h"

namespace qf {

void Widget::Awake() { engine().RegisterWidget(*this); }
Widget::~Widget() {
  if (awoken()) engine().UnregisterWidget(*this);
}

CanvasRect Widget::DrawnRect() const {
  const Vec3 scale = gameObject().lossyScale();
  // A mirrored object has a negative scale; without fabs the size would be negative and Contains
  // could not be true.
  return {center, {size.x * std::fabs(scale.x), size.y * std::fabs(scale.y)}};
}

void SpriteRenderer::Awake() { engine().RegisterSprite(*this); }
SpriteRenderer::~SpriteRenderer() {
  if (awoken()) engine().UnregisterSprite(*this);
}

void Text::SetText(std::string text) {
  text_ = std::move(text);
  engine().trace().Text(gameObject().name(), text_);
}

void ImageSlot::Assign(GameObject& object, Sprite sprite) {
  sprite_ = std::move(sprite);
  if (!sprite_.list.empty()) object.engine().trace().Image(object.name(), sprite_.list, sprite_.index);
}

bool Button::Press() {
  if (!gameObject().activeInHierarchy() || !interactable) return false;
  onClick.Raise();
  return true;
}

void InputField::SetText(std::string text) { Replace(std::move(text), -1); }

void InputField::Replace(std::string text, int caret) {
  if (characterLimit > 0) text.resize(utf8::PrefixBytes(text, characterLimit));
  const int length = utf8::CharacterCount(text);
  // Placed before the handlers run: one that rewrites the text moves the caret with it.
  caret_ = caret < 0 ? length : std::min(caret, length);
  // The same text moves the caret but raises nothing, so a handler that sets the text it was given
  // does not recurse.
  if (text == text_) return;
  text_ = std::move(text);
  engine().trace().Text(gameObject().name(), text_);
  onValueChanged.Raise(text_);
}

bool InputField::Type(std::string_view utf8Character) {
  if (characterLimit > 0 && utf8::CharacterCount(text_) + utf8::CharacterCount(utf8Character) > characterLimit)
    return false;
  // Typing "b" into "éa" with the caret at 1 cuts at byte 2 and gives "éba" with the caret at 2.
  const std::size_t at = utf8::PrefixBytes(text_, caret_);
  Replace(text_.substr(0, at) + std::string(utf8Character) + text_.substr(at),
          caret_ + utf8::CharacterCount(utf8Character));
  return true;
}

bool InputField::Backspace() {
  if (caret_ == 0) return false;
  const std::size_t from = utf8::PrefixBytes(text_, caret_ - 1), to = utf8::PrefixBytes(text_, caret_);
  Replace(text_.substr(0, from) + text_.substr(to), caret_ - 1);
  return true;
}

void InputField::MoveCaret(int characters) { caret_ = std::clamp(caret_ + characters, 0, utf8::CharacterCount(text_)); }

}  // namespace qf
