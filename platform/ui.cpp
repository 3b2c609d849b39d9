#include "platform/ui.h"

#include "platform/engine.h"

namespace qf {

void Text::SetText(std::string text) {
  text_ = std::move(text);
  if (!engine().building()) engine().trace().Text(gameObject().name(), text_);
}

void ImageSlot::Assign(GameObject& object, Sprite sprite) {
  sprite_ = std::move(sprite);
  if (!sprite_.list.empty() && !object.engine().building())
    object.engine().trace().Image(object.name(), sprite_.list, sprite_.index);
}

bool Button::Press() {
  if (!gameObject().activeInHierarchy() || !interactable) return false;
  onClick.Raise();
  return true;
}

int CodePointCount(std::string_view utf8) {
  int n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

namespace {
// Byte length of the first `limit` code points.
std::size_t PrefixBytes(std::string_view utf8, int limit) {
  int n = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
      if (n == limit) return i;
      ++n;
    }
  }
  return utf8.size();
}
}  // namespace

void InputField::SetText(std::string text) {
  if (characterLimit > 0) text.resize(PrefixBytes(text, characterLimit));
  if (text == text_) return;
  text_ = std::move(text);
  if (!engine().building()) engine().trace().Text(gameObject().name(), text_);
  onValueChanged.Raise(text_);
}

bool InputField::Type(std::string_view utf8Character) {
  if (characterLimit > 0 && CodePointCount(text_) + CodePointCount(utf8Character) > characterLimit) return false;
  SetText(text_ + std::string(utf8Character));
  return true;
}

}  // namespace qf
