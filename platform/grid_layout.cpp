#include "platform/grid_layout.h"

#include <algorithm>

#include "platform/engine.h"
#include "platform/ui.h"

namespace qf {

namespace {

Widget* OwnWidget(const GameObject& o) { return o.GetComponent<Widget>(); }

// Moves every widget of the subtree by the same amount, so a cell keeps its own arrangement.
void Shift(GameObject& o, Vec2 by) {
  for (Widget* w : o.GetComponents<Widget>()) w->center = w->center + by;
  for (GameObject* child : o.children()) Shift(*child, by);
}

}  // namespace

int GridLayout::rowCount() const {
  const int n = static_cast<int>(gameObject().childCount());
  const int perRow = std::max(columns, 1);
  return (n + perRow - 1) / perRow;
}

int GridLayout::lastFirstRow() const { return visibleRows > 0 ? std::max(rowCount() - visibleRows, 0) : 0; }

void GridLayout::Arrange() {
  const int perRow = std::max(columns, 1);
  firstRow_ = std::clamp(firstRow_, 0, lastFirstRow());
  const auto& children = gameObject().children();
  for (std::size_t i = 0; i < children.size(); ++i) {
    GameObject& cell = *children[i];
    const int row = static_cast<int>(i) / perRow;
    const int column = static_cast<int>(i) % perRow;
    const bool shown = visibleRows <= 0 || (row >= firstRow_ && row < firstRow_ + visibleRows);
    if (cell.activeSelf() != shown) cell.SetActive(shown);
    if (const Widget* w = OwnWidget(cell)) {
      const Vec2 at{origin.x + spacing.x * static_cast<float>(column),
                    origin.y + spacing.y * static_cast<float>(row - firstRow_)};
      Shift(cell, at - w->center);
    }
  }
}

bool GridLayout::ScrollBy(int rows) {
  const int target = std::clamp(firstRow_ + rows, 0, lastFirstRow());
  if (target == firstRow_) return false;
  firstRow_ = target;
  Arrange();
  return true;
}

bool GridScroller::Over(Vec2 p) const { return CanvasRect{viewportCenter, viewportSize}.Contains(p); }

void GridScroller::Update() {
  if (!grid) return;
  const Input& input = engine().input();
  const Vec2 pointer = engine().ScreenToCanvas(input.pointer);

  if (input.wheel != 0 && Over(pointer)) grid->ScrollBy(input.wheel > 0 ? -1 : 1);

  // A press on a cell is taken by the cell's button; the drag still starts there.
  if (input.pointerHeld && !wasHeld_) {
    dragging_ = Over(pointer);
    dragAnchorY_ = pointer.y;
  }
  if (!input.pointerHeld) dragging_ = false;
  wasHeld_ = input.pointerHeld;
  const float row = grid->spacing.y;
  if (dragging_ && row > 0) {
    const int rows = static_cast<int>((dragAnchorY_ - pointer.y) / row);  // moved up: later rows come in
    if (rows != 0) {
      grid->ScrollBy(rows);
      dragAnchorY_ -= static_cast<float>(rows) * row;
    }
  }

  // Keys are not aimed: the grid takes them unless a field has them or a panel covers it.
  if (engine().focusedField() || engine().BlockingPanel(viewportCenter)) return;
  for (KeyCode key : input.keysPressed) {
    switch (key) {
      case KeyCode::Up:
        grid->ScrollBy(-1);
        break;
      case KeyCode::Down:
        grid->ScrollBy(1);
        break;
      case KeyCode::Home:
        grid->ScrollToStart();
        break;
      case KeyCode::End:
        grid->ScrollBy(grid->lastFirstRow());
        break;
      default:
        break;
    }
  }
}

}  // namespace qf
