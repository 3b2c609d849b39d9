#include "scenes/offline_table.h"

#include "content/art.h"
#include "match/figure.h"
#include "match/figure_info.h"
#include "match/figures.h"
#include "match/ia.h"
#include "match/ia_random_avatar.h"
#include "match/player_control.h"
#include "match/random_card.h"
#include "menus/pause.h"
#include "platform/physics.h"
#include "scenes/scene_parts.h"
#include "scenes/table_parts.h"
#include "scenes/widgets.h"

namespace qf {

namespace {

using namespace widgets;
using scene_parts::kPanel;

using table_parts::kCardPosition;
using table_parts::kCardScale;
constexpr float kCameraTilt = 50;  // degrees down

GameObject& BuildCard(Engine& e) {
  GameObject& card = table_parts::CardBody(e, kCardScale);
  auto& exit = card.AddComponent<Animator>();
  AnimationClip away;
  away.name = "CardAway";
  away.length = 0.5f;
  // Off over the far edge of the table, turning as it goes: seen all the way.
  away.position = {{0, kCardPosition}, {0.5f, kCardPosition + Vec3{1.5f, 0.8f, 5.0f}}};
  away.euler = {{0, {0, 0, 0}}, {0.5f, {0, 0, 25}}};
  exit.states = {{"ExitCard", away}};
  card.AddComponent<RandomCard>().theFigures = table_parts::FigureInfos();
  return card;
}

void AddBoard(Engine& e, GameObject& table) {
  GameObject& board = table_parts::Board(
      e, &table, [](GameObject& figure) { figure.AddComponent<Figure>().correctAnimName = figure.name() + "Hop"; });
  board.AddComponent<Figures>();
}

GameObject& AddOpponent(Engine& e, GameObject& table, int n, Vec2 at, std::vector<std::string> names) {
  const std::string id = "IA" + std::to_string(n);
  GameObject& seat = e.CreateObject(id, &table);
  auto& ia = seat.AddComponent<IA>();
  ia.iaNames = std::move(names);
  ia.iaNameText = &Label(e, id + "Name", &seat, at + Vec2{70, -40}, {150, 36}, {}, 24);
  ia.iaPointsText = &Label(e, id + "Points", &seat, at + Vec2{70, 10}, {150, 48}, "0", 40);
  scene_parts::AddAvatarView<IARandomAvatar>(e, id + "Avatar", &seat, at + Vec2{-40, 0}, {96, 96});
  table_parts::Emoji(e, id + "Emoji", &seat, at + Vec2{70, 55});
  // The panel comes after the children the opponent finds by place (its emoji
  // is the fourth), is drawn beneath them by its layer, and hides with the seat.
  Box(e, id + "Seat", &seat, at + Vec2{40, 0}, {250, 150}, kPanel).layer = -1;
  return seat;
}

// On the table, so that it is there while a match or practice runs and not on
// the menu. The panel is also the way out of practice, which has no end.
void AddPause(Engine& e, GameObject& table, const std::function<void()>& onHome) {
  GameObject& control = e.CreateObject("PauseControl", &table);
  auto& pause = control.AddComponent<Pause>();
  pause.pauseButton = &Press(e, "Pause", &control, {1220, 40}, {80, 52}, "II", [&pause] { pause.PauseButton(); });
  Panel& panel = Box(e, "PausePanel", &control, {640, 360}, {420, 300}, scene_parts::kDialog);
  GameObject& onPanel = panel.gameObject();
  Label(e, "PauseTitle", &onPanel, {640, 260}, {360, 56}, "Paused", 40).bold = true;
  pause.resumeButton = &Press(e, "Resume", &onPanel, {640, 350}, {240, 60}, "Resume", [&pause] { pause.Unpause(); });
  Press(e, "PauseHome", &onPanel, {640, 430}, {240, 60}, "Main menu", onHome);
  panel.blocksPresses = true;
  pause.pausePanel = &onPanel;
  onPanel.SetActive(false);
}

}  // namespace

GameObject& AddTableCamera(Engine& e, Vec3 position) {
  GameObject& camera = e.CreateObject("Main Camera");
  camera.SetLocalPosition(position);
  camera.SetLocalRotation(Quat::Euler(kCameraTilt, 0, 0));
  camera.AddComponent<Camera>().backgroundColor = {0.06f, 0.08f, 0.16f, 1};
  return camera;
}

OfflineTable BuildOfflineTable(Engine& e, std::function<void()> onHome) {
  OfflineTable built;
  GameObject& table = e.CreateObject("TheGame");
  table.SetActive(false);
  table_parts::Felt(e, &table);
  AddBoard(e, table);

  built.theIAs = {
      &AddOpponent(e, table, 1, {150, 170}, {"Ana", "Bruno", "Carla", "Diego", "Elena"}),
      &AddOpponent(e, table, 2, {150, 360}, {"Fabio", "Gala", "Hugo", "Iris", "Ana"}),
      &AddOpponent(e, table, 3, {150, 550}, {"Julia", "Kiko", "Lola", "Mateo", "Bruno"}),
  };

  GameObject& player = e.CreateObject("Player", &table);
  Box(e, "PlayerSeat", &player, {1130, 360}, {250, 190}, kPanel);
  auto& seat = player.AddComponent<PlayerControl>();
  seat.playerNickname = &Label(e, "PlayerNickname", &player, {1130, 300}, {220, 36}, {}, 24);
  seat.emoji = &table_parts::Emoji(e, "PlayerEmoji", &player, {1060, 380});
  built.playerPointsText = &Label(e, "PlayerPoints", &player, {1170, 380}, {120, 56}, "0", 44);

  built.screenText = &Label(e, "ScreenText", &table, {640, 56}, {900, 64}, {}, 40);
  built.homeButton = &Press(e, "Home", &table, {640, 640}, {220, 60}, "Home", onHome).gameObject();
  built.homeButton->SetActive(false);
  Panel& coins = Box(e, "CoinsEarned", &table, {640, 560}, {200, 64}, kPanel);
  Label(e, "CoinsEarnedText", &coins.gameObject(), {660, 560}, {120, 56}, {}, 40);
  Picture(e, "CoinIcon", &coins.gameObject(), {590, 560}, {44, 44}, art::Of(art::kCoin));
  coins.gameObject().SetActive(false);
  built.coinsEarned = &coins.gameObject();

  AddPause(e, table, onHome);

  built.card = BuildCard;
  built.cardPosition = kCardPosition;
  built.root = &table;
  return built;
}

}  // namespace qf
