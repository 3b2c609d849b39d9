#include "online/card_online.h"

#include "match/card_deal.h"
#include "match/rules_draw.h"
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
  // The host deals once a round, when its own draw phase asks.
  view_->OnGatedRpc<>(
      "EnterRandomCard", RpcTarget::Host,
      [this](const RpcCall& c) -> std::string {
        if (!c.local) return "not the host's own";
        return CardUnwanted();
      },
      [this](const RpcCall&) { EnterRandomCard(); });
  // Cards count only as the host dealt them, one a round.
  auto fromDealer = [this](const RpcCall& c) -> std::string {
    if (c.from != view_->owner()) return "not from the host";
    return CardUnwanted();
  };
  view_->OnGatedRpc<I, I, I, I, I>(
      "SendCardInfoRule1", RpcTarget::All, [fromDealer](const RpcCall& c, I, I, I, I, I) { return fromDealer(c); },
      [this](const RpcCall&, I a, I p1, I p2, I w, I wc) { SendCardInfoRule1(a, p1, p2, w, wc); });
  view_->OnGatedRpc<I, I, I, I, I, I, I>(
      "SendCardInfoRule2", RpcTarget::All,
      [fromDealer](const RpcCall& c, I, I, I, I, I, I, I) { return fromDealer(c); },
      [this](const RpcCall&, I a, I p1, I p2, I d1, I d2, I d3, I d4) {
        SendCardInfoRule2(a, p1, p2, d1, d2, d3, d4);
      });
  view_->writeState = [this](StateWriter& out) { WriteState(out); };
  view_->readState = [this](StateReader& in) { return ReadState(in); };
}

std::string CardOnline::CardUnwanted() const {
  if (!gameController) return "no duel";
  const DuelState& duel = gameController->duel();
  if (duel.phase() != DuelPhase::Draw) return std::string("out of phase (") + PhaseName(duel.phase()) + ")";
  if (duel.cardLaid()) return "this round's card is out";
  return {};
}

void CardOnline::AskForCard() {
  if (view_) view_->Rpc("EnterRandomCard", RpcTarget::Host);
}

void CardOnline::EnterRandomCard() {
  if (!view_ || theFigures.size() < static_cast<std::size_t>(rules::kFigureCount)) return;
  const rules::CardDeal deal = rules::DrawCard(RulesDraw(engine().random()));
  numbers.assign(deal.left.begin(), deal.left.end());
  const I f = deal.flip;
  const rules::CardFace& face = deal.face;
  if (deal.rule == rules::Rule::OwnColour)
    view_->Rpc("SendCardInfoRule1", RpcTarget::All, {deal.answer, f, 1 - f, face.second.figure, face.second.colour});
  else
    view_->Rpc("SendCardInfoRule2", RpcTarget::All,
               {deal.answer, f, 1 - f, face.first.figure, face.first.colour, face.second.figure, face.second.colour});
}

void CardOnline::SendCardInfoRule1(I cardAnswer, I card1Pos, I card2Pos, I wrongAnswer, I wrongColor) {
  if (!FitsCard({cardAnswer, wrongAnswer, wrongColor}, card1Pos, card2Pos)) return;
  LayOut(rules::Rule::OwnColour, cardAnswer, cardAnswer, cardAnswer, card1Pos, wrongAnswer, wrongColor, card2Pos);
}

void CardOnline::SendCardInfoRule2(I cardAnswer, I card1Pos, I card2Pos, I wrongAnswer1, I wrongColor1, I wrongAnswer2,
                                   I wrongColor2) {
  if (!FitsCard({cardAnswer, wrongAnswer1, wrongColor1, wrongAnswer2, wrongColor2}, card1Pos, card2Pos)) return;
  LayOut(rules::Rule::Absent, cardAnswer, wrongAnswer1, wrongColor1, card1Pos, wrongAnswer2, wrongColor2, card2Pos);
}

bool CardOnline::IsFigure(I index) const {
  return rules::IsFigure(index) && static_cast<std::size_t>(index) < theFigures.size();
}

bool CardOnline::FitsCard(std::initializer_list<I> figures, I place1, I place2) const {
  for (I f : figures)
    if (!IsFigure(f)) return false;
  auto isPlace = [](I p) { return p == 0 || p == 1; };
  return isPlace(place1) && isPlace(place2);
}

void CardOnline::LayOut(rules::Rule rule, I answer, I first, I firstColour, I place1, I second, I secondColour,
                        I place2) {
  correctAnswer = theFigures[static_cast<std::size_t>(answer)].figureName;
  LayOutCard(gameObject(), theFigures, spritesPositions, rule, answer, {first, firstColour}, place1,
             {second, secondColour}, place2);
  if (gameController) {
    gameController->CardLaid();
    // The host opens the round's pick phase on both; the other peer waits for it.
    if (NetworkView* controller = gameController->view(); controller && view_->IsMine())
      controller->Rpc("GetTheAnswer", RpcTarget::All, {correctAnswer, gameController->duel().round()});
  }
  numbers = {0, 1, 2, 3, 4};
  laid_ = true;
  StartCoroutine(EnterCard());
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
  if (laid_ && fxController) fxController->PlaySoundByName("FlipCard");
  laid_ = entered_ = false;
}

void CardOnline::WriteState(StateWriter& out) const {
  const Vec3 p = gameObject().localPosition();
  const Quat q = gameObject().localRotation();
  for (float v : {p.x, p.y, p.z, q.x, q.y, q.z, q.w}) out.Float(v);
}

bool CardOnline::ReadState(StateReader& in) {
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
