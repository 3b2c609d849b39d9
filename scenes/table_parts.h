#pragma once
// Pieces that the offline table and the duel's table build alike: the felt,
// the figure board, the card's body, the figures' records and emoji images.
#include <functional>
#include <string>
#include <vector>

#include "match/figure_info.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace qf::table_parts {

// "Table": the felt under the figures.
void Felt(Engine& e, GameObject* parent);

// The five figures of the scenes, in figure-index order.
std::vector<FigureInfo> FigureInfos();

// Where the card lies on the table when shown, and its size, on both tables.
inline constexpr Vec3 kCardPosition{0, 0.02f, -1.0f};
inline constexpr float kCardScale = 2.5f;

// "Card": the card's face and its two figure holders "Holder1" and "Holder2",
// each with its figure-1 overlay "FigureOneMark" (hidden) as its first sub-object.
GameObject& CardBody(Engine& e, float scale);

// "Board" under `parent`, with slots "Slot1".."Slot5" along the table whose
// first sub-objects are the figures, named by figure name, each drawn, with a
// collider, a hop clip "<name>Hop", a shake clip "Wrong" and a PickMark whose
// mark "<name>Mark" (clips "Right" and "Wrong") and late label "<name>Late"
// (clip "Late", text "<name>LateText") are its sub-objects;
// `dress` adds the figure's components.
GameObject& Board(Engine& e, GameObject* parent, const std::function<void(GameObject& figure)>& dress);

// An emoji image with the clips "EmojiRound" and "EmojiFinal".
Image& Emoji(Engine& e, std::string name, GameObject* parent, Vec2 center);

}  // namespace qf::table_parts
