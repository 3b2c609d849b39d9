#pragma once
// The offline card: draws its answer and its two figures the moment it is
// copied from the template, so the dealer can read the answer at once.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "match/figure_info.h"
#include "platform/animation.h"
#include "platform/engine.h"

namespace qf {

class FXController;
class GameController;

class RandomCard : public Component {
 public:
  std::vector<FigureInfo> theFigures;  // five, indexed by figure index
  std::vector<int> numbers{0, 1, 2, 3, 4};  // figure indices still free while drawing
  std::array<Vec3, 2> spritesPositions{{{-0.17f, 0.01f, 0.17f}, {0.17f, 0.01f, -0.17f}}};
  std::string correctAnswer;
  Animator* animator = nullptr;
  GameController* gameController = nullptr;
  inline static std::int32_t addToPlayer = 0;  // id of the trigger "ExitCard"
  FXController* fxController = nullptr;

  void Awake() override;
  void Start() override;
  void AddToWinner(GameController& sender);
  void OnNewCard(GameController& sender);

 private:
  Routine HideCard();
  void Draw();
  int Take();
  void FillHolder(std::size_t holder, int figure, int colour, int place);
  // Hidden or gone off the table: nothing reads the card again, so it goes.
  void Remove();
  bool Practice() const;
};

}  // namespace qf
