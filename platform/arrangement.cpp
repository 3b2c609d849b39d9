/*
 * Keeps two standings for each registered part and switches between them in Apply. The registering
 * methods only add to lists and move nothing. Parts are taken to stand sideways at first, so
 * register them before the first upright Apply. Group moves are relative steps, while the other
 * kinds set absolute values.
 */
#include "platform/arrangement.h"

#include <algorithm>

namespace qf {

void Arrangement::Move(GameObject& group, Vec2 sideways, Vec2 upright) {
  // Only the difference is kept: from {100, 50} to {40, 200} the step is {-60, 150}.
  moves_.push_back({&group, upright - sideways});
}

void Arrangement::Place(Widget& widget, CanvasRect sideways, CanvasRect upright) {
  places_.push_back({&widget, sideways, upright});
}

void Arrangement::Aim(Camera& camera, float sidewaysFov, float uprightFov) {
  aims_.push_back({&camera, sidewaysFov, uprightFov});
}

void Arrangement::Letter(Text& text, float sidewaysSize, float uprightSize) {
  letters_.push_back({&text, sidewaysSize, uprightSize});
}

void Arrangement::LineUp(GridLayout& grid, GridShape sideways, GridShape upright) {
  grids_.push_back({&grid, sideways, upright});
}

void Arrangement::Frame(GridScroller& scroller, CanvasRect sideways, CanvasRect upright) {
  scrollers_.push_back({&scroller, sideways, upright});
}

// Goes down through all children, so a widget under two registered groups takes both steps.
void Arrangement::MoveTree(GameObject& object, Vec2 by) {
  for (Widget* w : object.GetComponents<Widget>()) {
    const bool placed =
        std::any_of(places_.begin(), places_.end(), [w](const WidgetPlace& p) { return p.widget == w; });
    if (!placed) w->center = w->center + by;
  }
  for (GameObject* child : object.children()) MoveTree(*child, by);
}

void Arrangement::Apply(bool upright) {
  // Needed because group moves are relative: a second Apply the same way would shift them again.
  if (upright == upright_) return;
  upright_ = upright;
  // Turning back subtracts the same step, so {-60, 150} is undone by {60, -150}.
  for (const GroupMove& m : moves_) MoveTree(*m.group, upright ? m.step : Vec2{0, 0} - m.step);
  for (const WidgetPlace& p : places_) {
    const CanvasRect& r = upright ? p.upright : p.sideways;
    p.widget->center = r.center;
    p.widget->size = r.size;
  }
  for (const CameraAim& a : aims_) a.camera->fieldOfView = upright ? a.upright : a.sideways;
  for (const TextLetter& l : letters_) l.text->fontSize = upright ? l.upright : l.sideways;
  // After the moves: a grid's cells stand where its origin says, whatever group holds them.
  for (const GridLine& g : grids_) {
    const GridShape& shape = upright ? g.upright : g.sideways;
    g.grid->origin = shape.origin;
    g.grid->columns = shape.columns;
    g.grid->Arrange();
  }
  for (const ScrollerFrame& f : scrollers_) {
    const CanvasRect& r = upright ? f.upright : f.sideways;
    f.scroller->viewportCenter = r.center;
    f.scroller->viewportSize = r.size;
  }
}

}  // namespace qf
