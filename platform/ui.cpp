#include "platform/ui.h"

#include "platform/engine.h"
#include "platform/utf8.h"

namespace qf {

void Text::SetText(std::string text) {
  text_ = std::move(text);
  engine().trace().Text(gameObject().name(), text_);
}

void ImageSlot::Assign(GameObject& object, Sprite sprite) {
  sprite_ = std::move(sprite);
  if (!sprite_.list.empty())
    object.engine().trace().Image(object.name(), sprite_.list, sprite_.index);
}

bool Button::Press() {
  if (!gameObject().activeInHierarchy() || !interactable) return false;
  onClick.Raise();
  return true;
}

void InputField::SetText(std::string text) {
  if (characterLimit > 0) text.resize(utf8::PrefixBytes(text, characterLimit));
  if (text == text_) return;
  text_ = std::move(text);
  engine().trace().Text(gameObject().name(), text_);
  onValueChanged.Raise(text_);
}

bool InputField::Type(std::string_view utf8Character) {
  if (characterLimit > 0 && utf8::CharacterCount(text_) + utf8::CharacterCount(utf8Character) > characterLimit) return false;
  SetText(text_ + std::string(utf8Character));
  return true;
}

}  // namespace qf
