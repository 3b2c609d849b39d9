/*
 * Creates an object with one UI component on it, places it, and returns the component so that the
 * caller can go on setting it up. Each builder goes through one shared template for the object,
 * centre and size, then adds what is special to its kind. Empty texts, sprites and click handlers
 * are skipped, which leaves the component as it was created.
 */
#include "scenes/widgets.h"

namespace qf::widgets {

namespace {
template <class W>
W& Place(Engine& engine, std::string name, GameObject* parent, Vec2 center, Vec2 size) {
  W& w = engine.CreateObject(std::move(name), parent).AddComponent<W>();
  w.center = center;
  w.size = size;
  return w;
}
}  // namespace

Text& Label(Engine& engine, std::string name, GameObject* parent, Vec2 center, Vec2 size, std::string text,
            float fontSize) {
  Text& t = Place<Text>(engine, std::move(name), parent, center, size);
  t.fontSize = fontSize;
  if (!text.empty()) t.SetText(std::move(text));
  return t;
}

Button& Press(Engine& engine, std::string name, GameObject* parent, Vec2 center, Vec2 size, std::string label,
              std::function<void()> onClick) {
  Button& b = Place<Button>(engine, std::move(name), parent, center, size);
  b.label = std::move(label);
  // The button keeps the subscription itself, so the caller has no handle to hold.
  if (onClick) b.Keep(b.onClick.Subscribe(std::move(onClick)));  // some are wired by their caller
  return b;
}

Image& Picture(Engine& engine, std::string name, GameObject* parent, Vec2 center, Vec2 size, Sprite sprite) {
  Image& i = Place<Image>(engine, std::move(name), parent, center, size);
  if (sprite.valid()) i.SetSprite(std::move(sprite));
  return i;
}

Panel& Box(Engine& engine, std::string name, GameObject* parent, Vec2 center, Vec2 size, Color background) {
  Panel& p = Place<Panel>(engine, std::move(name), parent, center, size);
  p.background = background;
  return p;
}

}  // namespace qf::widgets
