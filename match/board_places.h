#pragma once
// The figure board as the offline table and the duel share it: its slots'
// figures, and the figure at a table place as the player sees it (keys 1 to 5).
// The reshuffle of its places is the rules' (rules/place_order.h).
#include <cstddef>
#include <optional>
#include <vector>

#include "platform/engine.h"
#include "platform/input.h"

namespace qf {

// Each slot's first sub-object, in slot order.
std::vector<GameObject*> SlotFigures(const GameObject& board);

// The table place a key names: "1" to "5" are places 0 to 4.
std::optional<std::size_t> PlaceOfKey(KeyCode key);

// The active figure at that place, counted left to right as the main camera
// shows them (by world x without a camera); none past the last.
GameObject* FigureAtPlace(const Engine& engine, const std::vector<GameObject*>& figures, std::size_t place);

}  // namespace qf
