#pragma once
// "Main": the main menu and, hidden until a match starts, the offline table.
#include <array>
#include <string>

#include "platform/engine.h"

namespace qf {

inline constexpr const char* kMainSceneName = "Main";

// The five figures of the table and the card, in figure-index order.
struct FigureLook {
  const char* name;
  Color color;
};
// An Okabe-Ito palette: told apart also with red-green colour blindness.
inline constexpr std::array<FigureLook, 5> kFigureLooks{{
    {"Whale", {0.0f, 0.447f, 0.698f, 1}},   // blue
    {"Fox", {0.835f, 0.369f, 0.0f, 1}},     // vermillion
    {"Duck", {0.941f, 0.894f, 0.259f, 1}},  // yellow
    {"Crow", {0.1f, 0.1f, 0.1f, 1}},        // black
    {"Plum", {0.8f, 0.475f, 0.655f, 1}},    // reddish purple
}};

void BuildMainScene(Engine& engine);

}  // namespace qf
