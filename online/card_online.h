#pragma once
// The one card of the duel. The server's referee deals, once a round: it sends
// what the card shows (no answer), each game lays the card out from it, finds
// its answer by the rules, and the round's pick phase opens.
#include <array>
#include <cstdint>
#include <optional>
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
  // The card the referee dealt: the first holder (figure, colour) at card place
  // `flip`, the second at the other.
  void DealCard(std::int32_t flip, const rules::CardFace& face);
  // The card up in a duel a game comes back to, laid without coming in anew;
  // its answer, or none when the rules answer no such card.
  std::optional<std::string> LayStanding(std::int32_t flip, const std::array<std::int32_t, 4>& holders);
  // The figure index of the figure of that name.
  std::optional<int> FigureIndex(const std::string& name) const;
  void EndRound(GameControllerPVP& sender);

 private:
  // Why a card would not fit the duel now; empty when it would.
  std::string CardUnwanted() const;
  bool IsFigure(std::int32_t index) const;
  // The card's answer by the rules, if the card is one of the game's.
  std::optional<rules::Ruling> Answerable(std::int32_t flip, const rules::CardFace& face) const;
  void LayOut(std::int32_t flip, const rules::CardFace& face, const rules::Ruling& ruling);
  Routine EnterCard();
  void WriteState(StateWriter& out) const;
  bool ReadState(StateReader& in);

  NetworkView* view_ = nullptr;
  bool laid_ = false;     // laid out since it last went
  bool entered_ = false;  // came in since it last went
};

}  // namespace qf
