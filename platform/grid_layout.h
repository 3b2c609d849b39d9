#pragma once
// Lays out the children of its object on the canvas in a grid, in child
// order, row by row. With `visibleRows` set, only that many rows show from
// `firstRow` on: the rows outside are switched off, and scrolling moves the
// window over the rows.
#include "platform/math.h"
#include "platform/object.h"

namespace qf {

class GridLayout : public Component {
 public:
  Vec2 origin{0, 0};     // centre of the first cell, reference-canvas pixels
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

// Scrolls a grid by rows from the player's input: the wheel while the pointer
// is over `viewport`, a drag that began there (a row per row height moved),
// and the keys Up, Down, Home and End while no input field has the focus and
// no panel that blocks presses covers it.
class GridScroller : public Component {
 public:
  GridLayout* grid = nullptr;
  Vec2 viewportCenter{640, 360};  // reference-canvas pixels
  Vec2 viewportSize{0, 0};

  void Update() override;

 private:
  bool Over(Vec2 canvas) const;
  bool wasHeld_ = false;
  bool dragging_ = false;
  float dragAnchorY_ = 0;  // canvas y at which the drag's last row step was taken
};

}  // namespace qf
