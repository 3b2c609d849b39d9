#pragma once
// A screen's second arrangement, for a view taller than wide: where each part
// of it stands sideways (as built) and upright. While one is active in the
// scene the engine turns the view upright when the back end says the screen
// is taller than wide (Engine::SetScreenUpright); the screens without one keep
// the sideways view. Only where things stand changes: the objects, their
// components and the match they show are the same either way.
#include <vector>

#include "platform/grid_layout.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/ui.h"

namespace qf {

class Arrangement : public Component {
 public:
  // Every widget under `group` (the group's own too) moves by the step from
  // `sideways` to `upright`, hidden ones included.
  void Move(GameObject& group, Vec2 sideways, Vec2 upright);
  // One widget's place and size; it does not move with a group as well.
  void Place(Widget& widget, CanvasRect sideways, CanvasRect upright);
  // The camera's field of view: upright, the width of the scene it must show is the short side.
  void Aim(Camera& camera, float sidewaysFov, float uprightFov);
  // A text's letter size: upright, the canvas is shown smaller on the same phone.
  void Letter(Text& text, float sidewaysSize, float uprightSize);
  // A grid's first cell and its columns; the grid lays its cells out again from there.
  struct GridShape {
    Vec2 origin;
    int columns;
  };
  void LineUp(GridLayout& grid, GridShape sideways, GridShape upright);
  // Where a scroller takes the wheel and drags.
  void Frame(GridScroller& scroller, CanvasRect sideways, CanvasRect upright);

  // Puts everything where the arrangement has it; nothing is done when it is there already.
  void Apply(bool upright);
  bool upright() const { return upright_; }

 private:
  struct GroupMove {
    GameObject* group;
    Vec2 step;
  };
  struct WidgetPlace {
    Widget* widget;
    CanvasRect sideways, upright;
  };
  struct CameraAim {
    Camera* camera;
    float sideways, upright;
  };
  struct TextLetter {
    Text* text;
    float sideways, upright;
  };
  struct GridLine {
    GridLayout* grid;
    GridShape sideways, upright;
  };
  struct ScrollerFrame {
    GridScroller* scroller;
    CanvasRect sideways, upright;
  };
  void MoveTree(GameObject& object, Vec2 by);

  std::vector<GroupMove> moves_;
  std::vector<WidgetPlace> places_;
  std::vector<CameraAim> aims_;
  std::vector<TextLetter> letters_;
  std::vector<GridLine> grids_;
  std::vector<ScrollerFrame> scrollers_;
  bool upright_ = false;
};

}  // namespace qf
