#pragma once
// The offline card: draws its answer and its two figures the moment it is
// copied from the template, so the dealer can read the answer at once.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "match/figure_info.h"
#include "match/table_card.h"

namespace qf {

class RandomCard : public TableCard {
 public:
  std::vector<FigureInfo> theFigures;       // five, indexed by figure index
  std::vector<int> numbers{0, 1, 2, 3, 4};  // figure indices still free while drawing
  std::array<Vec3, 2> spritesPositions{{{-0.17f, 0.01f, 0.17f}, {0.17f, 0.01f, -0.17f}}};

  void Awake() override;
  void Start() override;
  void OnNewCard(MatchController& sender);

 private:
  Routine HideCard() override;
  void Draw();
  bool Practice() const;
};

}  // namespace qf
