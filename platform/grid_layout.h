#pragma once
// Lays out the children of its object on the canvas in a grid, in child
// order, row by row. With `visibleRows` set, only that many rows show from
// `firstRow` on: the rows outside are switched off, and scrolling moves the
// window over the rows.
#include "platform/object.h"

namespace qf {

class GridLayout : public Component {
 public:
  Vec2 origin{0, 0};    // centre of the first cell, reference-canvas pixels
  Vec2 spacing{80, 80};  // from one cell's centre to the next
  int columns = 1;
  int visibleRows = 0;  // 0: every row shows

  void Start() override { Arrange(); }
  // Places every child; call again when children were added.
  void Arrange();
  // Moves the window by `rows` (up when negative), within the rows there are;
  // false when it could not move.
  bool ScrollBy(int rows);
  void ScrollToStart() {
    firstRow_ = 0;
    Arrange();
  }
  int firstRow() const { return firstRow_; }
  int rowCount() const;
  int lastFirstRow() const;  // the greatest first row

 private:
  int firstRow_ = 0;
};

}  // namespace qf
