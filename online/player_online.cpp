#include "online/player_online.h"

#include "match/board_places.h"
#include "match/pick_mark.h"
#include "online/figure_online.h"
#include "online/figures_online.h"
#include "online/game_controller_pvp.h"
#include "profile/resource_storage.h"
#include "sound/fx_controller.h"

namespace qf {

namespace {

const char* const kProfileKeys[6] = {"Body", "Face", "Hair", "Kit", "RoundEmoji", "FinalEmoji"};

}  // namespace

void PlayerOnline::Awake() {
  view_ = GetComponent<NetworkView>();
  gameControllerPVP = engine().FindObjectOfType<GameControllerPVP>(true);
  if (gameControllerPVP && gameControllerPVP->view())
    if (NetworkObjects* net = engine().network()) gameControllerView = net->Handle(*gameControllerPVP->view());
  fXController = engine().FindObjectOfType<FXController>(true);
  if (IsMine()) {
    if (RoomService* room = engine().room()) playerNickName = room->Nickname();
    const auto* c = engine().FindObjectOfType<ResourceStorage>(true);
    const std::vector<Sprite>* lists[6] = {};
    if (c) {
      const std::vector<Sprite>* of[6] = {&c->body, &c->face, &c->hair, &c->kit, &c->emojis, &c->emojis};
      std::copy(std::begin(of), std::end(of), lists);
    }
    for (std::size_t i = 0; i < playerInfo.size(); ++i) {
      playerInfo[i] = engine().prefs().GetInt(kProfileKeys[i], 0);
      // An index this build's images lack would be refused by every peer: send
      // what the screens show for it, the first image.
      if (lists[i] && !ResourceStorage::Has(*lists[i], playerInfo[i])) playerInfo[i] = 0;
    }
  }
  if (gameControllerPVP) {
    Listen(gameControllerPVP->IsGameOver, [this](GameControllerPVP& s) { OnGameOver(s); });
  }
  // An empty observed state of its own: a game whose player never taps sends
  // no call for a long while (the referee's echoes begin only with the duel),
  // and the room service must still hear that it is there.
  if (view_) {
    view_->writeState = [](StateWriter&) {};
    view_->readState = [](StateReader& in) { return in.AtEnd(); };
  }
}

bool PlayerOnline::IsMine() const { return view_ && view_->IsMine(); }

bool PlayerOnline::SendToController(const std::string& method, RpcArgs args) {
  NetworkObjects* net = engine().network();
  NetworkView* controller = net ? net->Find(gameControllerView) : nullptr;
  return controller && controller->Rpc(method, RpcTarget::All, std::move(args));
}

void PlayerOnline::TakePresses() {
  if (pressFrame_ == engine().frameCount() || !IsMine()) return;
  pressFrame_ = engine().frameCount();
  const Input& input = engine().input();
  if (input.pointerWentDown) presses_.push_back({input.pointer});
  for (KeyCode key : input.keysPressed)
    if (auto place = PlaceOfKey(key)) presses_.push_back({std::nullopt, *place});
}

// A press in a frame without a fixed step waits for the next one.
void PlayerOnline::Update() { TakePresses(); }

void PlayerOnline::FixedUpdate() {
  RoomService* room = engine().room();
  if (room && room->InRoom() && room->PlayerCount() == 2 && !hasStarted && IsMine()) {
    hasStarted = true;
    const int number = room->LocalNumber();
    if (number == 1 || number == 2) {
      RpcArgs args(playerInfo.begin(), playerInfo.end());
      args.emplace_back(playerNickName);
      SendToController(number == 1 ? "SetPlayer1" : "SetPlayer2", std::move(args));
    }
  }

  // One press a fixed step, each judged once, in the order they came.
  TakePresses();
  if (presses_.empty()) return;
  const Press press = presses_.front();
  presses_.pop_front();
  if (!IsMine() || !gameControllerPVP) return;
  FigureOnline* figure = PressedFigure(press);
  if (!figure) return;
  const DuelState& duel = gameControllerPVP->duel();
  if (duel.pickPhase()) {
    Answer(*figure);
  } else if (duel.phase() == DuelPhase::RoundOver) {
    // Decided already: nothing is sent, but the tap is seen on this device.
    if (auto* mark = figure->GetComponent<PickMark>()) mark->ShowLate();
  }
}

FigureOnline* PlayerOnline::PressedFigure(const Press& press) const {
  GameObject* object = nullptr;
  if (!press.screen) {
    const auto* board = engine().FindObjectOfType<FiguresOnline>();
    object = board ? FigureAtPlace(engine(), board->FigureObjects(), press.place) : nullptr;
  } else if (const auto hit = engine().RaycastFromScreen(*press.screen)) {
    object = &hit->object();
  }
  return object ? object->GetComponent<FigureOnline>() : nullptr;
}

void PlayerOnline::Answer(FigureOnline& figure) {
  if (auto* figureView = figure.GetComponent<NetworkView>()) figureView->Rpc("PlayerAnswer", RpcTarget::All);
  SendMyInfo(figure.figureName);
}

void PlayerOnline::SendMyInfo(const std::string& nameFigure) {
  if (!gameControllerPVP || !IsMine()) return;
  const DuelState& duel = gameControllerPVP->duel();
  // The referee decides; its decision brings the mark and the sound.
  if (duel.canPick()) gameControllerPVP->Claim(nameFigure);
  gameControllerPVP->CloseLocalPick();
}

void PlayerOnline::OnGameOver(GameControllerPVP& sender) {
  if (!IsMine() || !sender.MarkRewardPaid()) return;
  // A peer without a seat (numbered other than 1 or 2) has no reward.
  const int number = engine().room() ? engine().room()->LocalNumber() : 0;
  if (number != 1 && number != 2) return;
  engine().prefs().AddInt("MyCoins", sender.duel().finalCoinsRewards()[static_cast<std::size_t>(number - 1)]);
}

}  // namespace qf
