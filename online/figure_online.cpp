#include "online/figure_online.h"

#include "match/pick_mark.h"
#include "online/game_controller_pvp.h"

namespace qf {

void FigureOnline::Awake() {
  gameControllerPVP = engine().FindObjectOfType<GameControllerPVP>(true);
  figureName = gameObject().name();
  if (gameControllerPVP) Listen(gameControllerPVP->NewCard, [this](GameControllerPVP& s) { OnNewCard(s); });
  if (auto* view = GetComponent<NetworkView>())
    view->OnRpc<>("PlayerAnswer", RpcTarget::All, [this](const RpcCall&) { PlayerAnswer(); });
}

void FigureOnline::PlayerAnswer() {
  if (gameControllerPVP && gameControllerPVP->pickPhase && !alreadyPick) alreadyPick = true;
}

void FigureOnline::OnNewCard(GameControllerPVP&) {
  alreadyPick = false;
  if (auto* mark = GetComponent<PickMark>()) mark->Hide();
}

}  // namespace qf
