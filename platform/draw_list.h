#pragma once
// What a frame draws, made by the engine for the renderer: the scene's images
// with their world transforms, then the canvas widgets in increasing layer and,
// within a layer, scene order (what was set up later is drawn on top). Only
// what is active is listed, so a renderer walks the list and nothing else.
#include <vector>

#include "platform/math.h"
#include "platform/ui.h"

namespace qf {

class Engine;

struct SceneSprite {
  const SpriteRenderer* sprite;
  Vec3 position;  // world
  Quat rotation;  // world
  Vec3 scale;     // world (lossy)
};

struct CanvasItem {
  WidgetKind kind;
  const Widget* widget;  // of that kind: a renderer may static_cast it
  CanvasRect rect;       // canvas pixels, as Widget::DrawnRect gives it
  int layer;
};

struct DrawList {
  std::vector<SceneSprite> sprites;  // scene order
  std::vector<CanvasItem> canvas;    // back to front
};

// Draws one frame and shows it. Called by the engine in the frame's drawing
// phase, after animation, so what moved this frame is where it is drawn.
class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual void Draw(const DrawList& list, const Engine& engine) = 0;
};

}  // namespace qf
