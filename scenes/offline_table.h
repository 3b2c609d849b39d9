#pragma once
// The offline table, as the scenes that hold an offline controller build it:
// the felt, the board of five figures, the three opponents' seats, the
// player's seat, the screen text, the coins earned, the home button and the
// card template. It starts hidden. The controller that drives it is the
// scene's: WireTable hands it what it needs.
#include <array>
#include <functional>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

namespace qf {

class Arrangement;

// The five figures of the table and the card, in figure-index order.
struct FigureLook {
  const char* name;
  Color color;
};
// An Okabe-Ito palette, vermillion for the fox (its orange comes too near the
// yellow for a deuteranope): told apart also with red-green colour blindness.
inline constexpr std::array<FigureLook, 5> kFigureLooks{{
    {"Whale", {0.0f, 0.447f, 0.698f, 1}},   // blue
    {"Fox", {0.835f, 0.369f, 0.0f, 1}},     // vermillion
    {"Duck", {0.941f, 0.894f, 0.259f, 1}},  // yellow
    {"Crow", {0.1f, 0.1f, 0.1f, 1}},        // black
    {"Plum", {0.8f, 0.475f, 0.655f, 1}},    // reddish purple
}};

struct OfflineTable {
  GameObject* root = nullptr;  // "TheGame"
  Text* screenText = nullptr;
  Text* playerPointsText = nullptr;
  std::vector<GameObject*> theIAs;
  GameObject* homeButton = nullptr;
  GameObject* coinsEarned = nullptr;
  Prefab card;
  Vec3 cardPosition{};
  // Where the table's parts stand upright; a scene adds what it shows over the table.
  Arrangement* arrangement = nullptr;
};

inline constexpr Vec3 kCameraAtTable{0, 5.0f, -4.2f};
// The table camera's vertical field of view: upright it opens wide enough for the row of five figures.
inline constexpr float kTableFov = 60, kUprightTableFov = 75;
// Upright, a scene's sound switch stands beside the table's pause button.
inline constexpr Vec2 kUprightSoundSwitchAt{560, 44};

// "Main Camera", looking down on the table from `position`.
GameObject& AddTableCamera(Engine& engine, Vec3 position);

// Object names: see scenes/main_scene.cpp ("table").
OfflineTable BuildOfflineTable(Engine& engine, std::function<void()> onHome);

template <class Controller>
void WireTable(Controller& controller, const OfflineTable& table) {
  controller.screenText = table.screenText;
  controller.playerPointsText = table.playerPointsText;
  controller.theIAs = table.theIAs;
  controller.homeButton = table.homeButton;
  controller.coinsEarned = table.coinsEarned;
  controller.card = table.card;
  controller.cardPosition = table.cardPosition;
}

}  // namespace qf
