#include "match/figures.h"

#include "match/match_controller.h"

namespace qf {

void Figures::Awake() { gameController = engine().FindObjectOfType<MatchController>(true); }

void Figures::Start() {
  if (gameController)
    Listen(gameController->StartNewRound, [this](MatchController& s) { NewPositions(s); });
  figures = gameObject().children();
  positions.clear();
  for (GameObject* slot : figures) {
    const Vec3 p = slot->position();
    positions.push_back({p.x, p.z});
  }
}

std::vector<GameObject*> Figures::FigureObjects() const {
  std::vector<GameObject*> objects;
  for (GameObject* slot : gameObject().children())
    if (GameObject* figure = slot->GetChild(0)) objects.push_back(figure);
  return objects;
}

void Figures::NewPositions(MatchController&) {
  const int n = static_cast<int>(positions.size());
  std::vector<Vec2> places;
  places.reserve(positions.size());
  std::vector<bool> given(positions.size(), false);
  for (int i = 0; i < n; ++i) {
    int a = engine().random().Range(n);
    while (given[static_cast<std::size_t>(a)]) a = engine().random().Range(n);
    given[static_cast<std::size_t>(a)] = true;
    places.push_back(positions[static_cast<std::size_t>(a)]);
  }
  for (std::size_t i = 0; i < places.size() && i < figures.size(); ++i) {
    const Vec3 now = figures[i]->position();
    figures[i]->SetPosition({places[i].x, now.y, places[i].y});  // each slot keeps its height
  }
}

}  // namespace qf
