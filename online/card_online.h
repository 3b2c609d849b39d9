#pragma once
// The one card of the duel. The host alone deals, once a round: it draws a
// card and sends its numbers to all, every peer lays the card out from them,
// and the host opens the round's pick phase with its answer.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "match/figure_info.h"
#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/network.h"
#include "rules/card_rules.h"

namespace qf {

class FXController;
class GameControllerPVP;

class CardOnline : public Component {
 public:
  std::vector<FigureInfo> theFigures;  // five, indexed by figure index (scene)
  std::vector<std::int32_t> numbers{0, 1, 2, 3, 4};
  std::array<Vec3, 2> spritesPositions{{{-0.17f, 0.01f, 0.17f}, {0.17f, 0.01f, -0.17f}}};
  std::string correctAnswer;
  Animation* animationCard = nullptr;  // plays "Enter" and "Exit"
  GameControllerPVP* gameController = nullptr;
  FXController* fxController = nullptr;

  void Awake() override;
  // On the host: deals this round's card.
  void AskForCard();
  void EnterRandomCard();
  void SendCardInfoRule1(std::int32_t cardAnswer, std::int32_t card1Pos, std::int32_t card2Pos,
                         std::int32_t wrongAnswer, std::int32_t wrongColor);
  void SendCardInfoRule2(std::int32_t cardAnswer, std::int32_t card1Pos, std::int32_t card2Pos,
                         std::int32_t wrongAnswer1, std::int32_t wrongColor1, std::int32_t wrongAnswer2,
                         std::int32_t wrongColor2);
  void EndRound(GameControllerPVP& sender);

 private:
  // Why a card would not fit the duel now; empty when it would.
  std::string CardUnwanted() const;
  bool IsFigure(std::int32_t index) const;
  bool FitsCard(std::initializer_list<std::int32_t> figures, std::int32_t place1, std::int32_t place2) const;
  void LayOut(rules::Rule rule, std::int32_t answer, std::int32_t first, std::int32_t firstColour, std::int32_t place1,
              std::int32_t second, std::int32_t secondColour, std::int32_t place2);
  Routine EnterCard();
  void WriteState(StateWriter& out) const;
  bool ReadState(StateReader& in);

  NetworkView* view_ = nullptr;
  bool laid_ = false;     // laid out since it last went
  bool entered_ = false;  // came in since it last went
};

}  // namespace qf
