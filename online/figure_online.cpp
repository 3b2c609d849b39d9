/*
 * Keeps the picked flag of one figure on the table. A PlayerAnswer call from either seat sets it
 * during the pick phase, and the controller's NewCard event clears it and hides the pick mark.
 */
#include "online/figure_online.h"

#include "match/pick_mark.h"
#include "online/game_controller_pvp.h"

namespace qf {

void FigureOnline::Awake() {
  gameControllerPVP = engine().FindObjectOfType<GameControllerPVP>(true);
  figureName = gameObject().name();
  if (gameControllerPVP) Listen(gameControllerPVP->NewCard, [this](GameControllerPVP& s) { OnNewCard(s); });
  if (auto* view = GetComponent<NetworkView>())
    view->OnGatedRpc<>(
        "PlayerAnswer", RpcTarget::All,
        [this](const RpcCall& c) -> std::string {
          if (c.from != 1 && c.from != 2) return "from a peer without a seat";
          if (!gameControllerPVP || !gameControllerPVP->duel().pickPhase()) return "out of phase";
          return {};
        },
        [this](const RpcCall&) { PlayerAnswer(); });
}

void FigureOnline::PlayerAnswer() {
  // The phase is tested again because this method is public and can be called without passing the
  // gate.
  if (gameControllerPVP && gameControllerPVP->duel().pickPhase() && !alreadyPick) alreadyPick = true;
}

void FigureOnline::OnNewCard(GameControllerPVP&) {
  alreadyPick = false;
  if (auto* mark = GetComponent<PickMark>()) mark->Hide();
}

}  // namespace qf
