/*
 * Turns a number key into a figure in two steps: the key gives a place index, and the index
 * selects among the active figures sorted by their x on screen.
 */
#include "match/board_places.h"

#include <algorithm>
#include <utility>

#include "platform/physics.h"

namespace qf {

namespace {
constexpr std::size_t kPlaces = 5;
}

std::vector<GameObject*> SlotFigures(const GameObject& board) {
  std::vector<GameObject*> objects;
  for (GameObject* slot : board.children())
    if (GameObject* figure = slot->GetChild(0)) objects.push_back(figure);
  return objects;
}

std::optional<std::size_t> PlaceOfKey(KeyCode key) {
  const int place = static_cast<int>(key) - static_cast<int>(KeyCode::Digit1);
  // This relies on the digit keys having consecutive codes: Digit3 gives place 2, and a code below
  // Digit1 goes negative and names no place.
  if (place < 0 || static_cast<std::size_t>(place) >= kPlaces) return std::nullopt;
  return static_cast<std::size_t>(place);
}

GameObject* FigureAtPlace(const Engine& engine, const std::vector<GameObject*>& figures, std::size_t place) {
  const Camera* camera = engine.mainCamera();
  auto screenX = [camera](const GameObject* o) {
    if (camera)
      if (auto p = camera->WorldToScreenPoint(o->position())) return p->x;
    return o->position().x;
  };
  std::vector<std::pair<float, GameObject*>> shown;
  // Inactive figures are dropped before the sort, so they hold no place: with one of five hidden,
  // place 4 has no figure.
  for (GameObject* o : figures)
    if (o && o->activeInHierarchy()) shown.emplace_back(screenX(o), o);
  std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return place < shown.size() ? shown[place].second : nullptr;
}

}  // namespace qf
