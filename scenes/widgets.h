#pragma once
// Small builders for the scenes' objects: a label, a button, an image, a panel.
// Positions are on the 1280x720 reference canvas; a screen with an upright
// layout says where its parts stand upright in its Arrangement.
#include <functional>
#include <string>

#include "platform/engine.h"
#include "platform/ui.h"

namespace qf::widgets {

Text& Label(Engine& engine, std::string name, GameObject* parent, Vec2 center, Vec2 size, std::string text = {},
            float fontSize = 28);
Button& Press(Engine& engine, std::string name, GameObject* parent, Vec2 center, Vec2 size, std::string label,
              std::function<void()> onClick);
Image& Picture(Engine& engine, std::string name, GameObject* parent, Vec2 center, Vec2 size, Sprite sprite = {});
Panel& Box(Engine& engine, std::string name, GameObject* parent, Vec2 center, Vec2 size, Color background);

}  // namespace qf::widgets
