#include "web/text_box.h"

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/ui.h"

namespace qf {

InputField* PageTextBox::Shown(const Engine& engine) { return engine.FindObjectOfType<InputField>(); }

bool PageTextBox::Follow(const Engine& engine) {
  std::optional<TextBox> now;
  if (const InputField* field = Shown(engine)) {
    const CanvasRect rect = field->DrawnRect();
    const Vec2 half = rect.size * 0.5f;
    const Vec2 topLeft = toPage_(engine.CanvasToScreen(rect.center - half));
    const Vec2 bottomRight = toPage_(engine.CanvasToScreen(rect.center + half));
    now = TextBox{.left = topLeft.x,
                  .top = topLeft.y,
                  .width = bottomRight.x - topLeft.x,
                  .height = bottomRight.y - topLeft.y,
                  .text = field->text(),
                  .placeholder = field->placeholder};
  }
  if (now == box_) return false;
  box_ = std::move(now);
  return true;
}

void PageTextBox::Typed(Engine& engine, const std::string& text) {
  // Cut to the field's limit, or emptied by its filter: the next Follow gives the box the field's text.
  // The box holds what was typed from now, so that a field put back to what the box was last told
  // (typed and emptied between two frames) is told again.
  if (box_) box_->text = text;
  if (InputField* field = Shown(engine)) field->SetText(text);
}

void PageTextBox::Confirmed(Engine& engine) {
  if (Shown(engine)) engine.input().PressKey(KeyCode::Return);
}

}  // namespace qf
