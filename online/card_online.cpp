/*
 * Lays out a round's card, animates it in and out, and shares the object's place over the network.
 * A deal from the referee passes the checks set up in Awake before DealCard lays it and tells the
 * duel its answer. LayStanding puts a card out at once, without the wait or the sound, and
 * EndRound sends it away. `laid_` and `entered_` remember how far the card has come, so that the
 * flip sounds once each way.
 */
#include "online/card_online.h"

#include "match/card_deal.h"
#include "online/duel_calls.h"
#include "online/game_controller_pvp.h"
#include "sound/fx_controller.h"

namespace qf {

namespace {
using I = std::int32_t;
}

void CardOnline::Awake() {
  gameController = engine().FindObjectOfType<GameControllerPVP>(true);
  fxController = engine().FindObjectOfType<FXController>(true);
  animationCard = GetComponent<Animation>();
  if (gameController) {
    Listen(gameController->EndingRound, [this](GameControllerPVP& s) { EndRound(s); });
  }
  view_ = GetComponent<NetworkView>();
  if (!view_) return;
  namespace d = net::duel;
  // Cards count only as the referee dealt them, one a round.
  OnRefereeCall(
      *view_, d::kDealCard,
      [this](d::Round round, d::Place flip, d::Figure f1, d::Colour c1, d::Figure f2, d::Colour c2) -> std::string {
        // Has to come first: it returns a reason when there is no gameController, which the next
        // line dereferences.
        if (std::string why = CardUnwanted(); !why.empty()) return why;
        if (round.value != gameController->duel().round()) return "for another round";
        if (!Answerable(flip.value, {{f1.value, c1.value}, {f2.value, c2.value}})) return "not a card of the rules";
        return {};
      },
      [this](d::Round, d::Place flip, d::Figure f1, d::Colour c1, d::Figure f2, d::Colour c2) {
        DealCard(flip.value, {{f1.value, c1.value}, {f2.value, c2.value}});
      });
  view_->writeState = [this](StateWriter& out) { WriteState(out); };
  view_->readState = [this](StateReader& in) { return ReadState(in); };
}

// An empty string means that a card may come now; otherwise it is the reason for refusing one.
std::string CardOnline::CardUnwanted() const {
  if (!gameController) return "no duel";
  const DuelState& duel = gameController->duel();
  if (duel.phase() != DuelPhase::Draw) return std::string("out of phase (") + PhaseName(duel.phase()) + ")";
  if (duel.cardLaid()) return "this round's card is out";
  return {};
}

std::optional<rules::Ruling> CardOnline::Answerable(I flip, const rules::CardFace& face) const {
  if (flip != 0 && flip != 1) return std::nullopt;
  for (I f : {face.first.figure, face.first.colour, face.second.figure, face.second.colour})
    if (!IsFigure(f)) return std::nullopt;
  // Reached only when all four indexes are known figures.
  return rules::Judge(face);
}

bool CardOnline::IsFigure(I index) const {
  // The index must be within both the rules and this object's own list, which may differ in
  // length.
  return rules::IsFigure(index) && static_cast<std::size_t>(index) < theFigures.size();
}

std::optional<int> CardOnline::FigureIndex(const std::string& name) const {
  for (std::size_t i = 0; i < theFigures.size(); ++i)
    if (theFigures[i].figureName == name) return static_cast<int>(i);
  return std::nullopt;
}

void CardOnline::DealCard(I flip, const rules::CardFace& face) {
  // Judged again here because the ruling, not just its validity, is needed for laying out.
  const auto ruling = Answerable(flip, face);
  if (!ruling) return;
  LayOut(flip, face, *ruling);
  StartCoroutine(EnterCard());
  // The duel hears of the card at once, while the animation still waits; LayOut has set
  // correctAnswer by then.
  if (gameController) gameController->CardLaid(correctAnswer);
}

// `holders` is figure, colour, figure, colour. Returns the name of the answer, or nothing, with
// the card left as it was, when the values break the rules.
std::optional<std::string> CardOnline::LayStanding(I flip, const std::array<I, 4>& holders) {
  const rules::CardFace face{{holders[0], holders[1]}, {holders[2], holders[3]}};
  const auto ruling = Answerable(flip, face);
  if (!ruling) return std::nullopt;
  // An EnterCard still waiting would otherwise play the animation a second time.
  StopAllCoroutines();
  LayOut(flip, face, *ruling);
  if (animationCard) animationCard->Play("Enter");
  entered_ = true;
  return correctAnswer;
}

void CardOnline::LayOut(I flip, const rules::CardFace& face, const rules::Ruling& ruling) {
  correctAnswer = theFigures[static_cast<std::size_t>(ruling.answer)].figureName;
  // The second pair gets the opposite side: with flip 0 the sides are 0 and 1, with flip 1 they
  // are 1 and 0.
  LayOutCard(gameObject(), theFigures, spritesPositions, ruling.rule, ruling.answer, face.first, flip, face.second,
             1 - flip);
  numbers = {0, 1, 2, 3, 4};
  laid_ = true;
}

// One flip as the card comes, one as it goes, however often each is asked for.
Routine CardOnline::EnterCard() {
  co_await Wait(0.5f);
  if (animationCard) animationCard->Play("Enter");
  if (!entered_ && fxController) fxController->PlaySoundByName("FlipCard");
  entered_ = true;
}

void CardOnline::EndRound(GameControllerPVP&) {
  // A round taken before its card came in: the card goes, and does not come in after.
  StopAllCoroutines();
  if (animationCard) animationCard->Play("Exit");
  // A round that ends with no card laid makes no sound.
  if (laid_ && fxController) fxController->PlaySoundByName("FlipCard");
  laid_ = entered_ = false;
}

// The order is position x, y, z, then rotation x, y, z, w; ReadState relies on it.
void CardOnline::WriteState(StateWriter& out) const {
  const Vec3 p = gameObject().localPosition();
  const Quat q = gameObject().localRotation();
  for (float v : {p.x, p.y, p.z, q.x, q.y, q.z, q.w}) out.Float(v);
}

bool CardOnline::ReadState(StateReader& in) {
  // All seven values are read, and the end checked, before the object moves, so a state of the
  // wrong length changes nothing.
  float v[7];
  for (float& f : v) {
    const auto read = in.Float();
    if (!read) return false;
    f = *read;
  }
  if (!in.AtEnd()) return false;
  gameObject().SetLocalPosition({v[0], v[1], v[2]});
  gameObject().SetLocalRotation({v[3], v[4], v[5], v[6]});
  return true;
}

}  // namespace qf
