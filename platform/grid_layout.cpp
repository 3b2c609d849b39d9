#include "platform/grid_layout.h"

#include <algorithm>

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

int GridLayout::lastFirstRow() const {
  return visibleRows > 0 ? std::max(rowCount() - visibleRows, 0) : 0;
}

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

}  // namespace qf
