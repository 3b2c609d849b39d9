#include "scenes/offline_table.h"

#include "content/art.h"
#include "match/figure.h"
#include "match/figure_info.h"
#include "match/figures.h"
#include "match/ia.h"
#include "match/ia_random_avatar.h"
#include "match/player_control.h"
#include "match/random_card.h"
#include "match/result_panel.h"
#include "match/seat_light.h"
#include "menus/pause.h"
#include "platform/arrangement.h"
#include "platform/physics.h"
#include "profile/avatar_controller.h"
#include "scenes/scene_parts.h"
#include "scenes/table_parts.h"
#include "scenes/widgets.h"

namespace qf {

namespace {

using namespace widgets;
using scene_parts::kPanel;

constexpr Vec2 kSeatSize{250, 150};
constexpr Vec2 kPlayerSeat{1130, 360};
constexpr Vec2 kPlayerSeatSize{250, 190};
constexpr Color kSeatGlow{1.0f, 0.78f, 0.25f, 0.95f};
constexpr int kResultLayer = 20;  // over the table and its seats
constexpr Color kResultBackground{0.12f, 0.14f, 0.26f, 1};
constexpr int kPauseLayer = 30;  // over the table, its seats and the result
constexpr Color kPauseCover{0.06f, 0.08f, 0.16f, 1};

using table_parts::kCardPosition;
using table_parts::kCardScale;
constexpr float kCameraTilt = 50;  // degrees down

// Where the match's screen stands on each canvas: sideways (1280x720, as the
// parts are built) and upright (720x1280): the opponents over the table, the
// player beneath it, nearest the thumb. A seat is placed by its panel's centre.
constexpr Spot kOpponentSpots[] = {{{190, 170}, {185, 185}}, {{190, 360}, {535, 185}}, {{190, 550}, {360, 345}}};
constexpr Spot kPlayerSpot{kPlayerSeat, {360, 1130}};
constexpr Spot kResultSpot{{640, 375}, {360, 722}};
constexpr Spot kScreenTextSpot{{640, 56}, {270, 60}};  // upright, clear of the sound switch
constexpr Vec2 kScreenTextSize{900, 64}, kUprightScreenTextSize{460, 64};
constexpr Spot kPauseButtonSpot{{1220, 40}, {660, 44}};
constexpr Spot kPauseCardSpot{{640, 360}, {360, 640}};

// Used as a prefab: OfflineTable stores this function, so each call makes a fresh card with its
// own exit animation and figure list.
GameObject& BuildCard(Engine& e) {
  GameObject& card = table_parts::CardBody(e, kCardScale);
  auto& exit = card.AddComponent<Animator>();
  AnimationClip away;
  away.name = "CardAway";
  // The last position and turn keys sit at this same time, so change the three together. The
  // position keys start from kCardPosition, which is also returned as cardPosition, so the card
  // leaves from where it lies.
  away.length = 0.5f;
  // Off over the far edge of the table, turning as it goes: seen all the way.
  away.position = {{0, kCardPosition}, {0.5f, kCardPosition + Vec3{1.5f, 0.8f, 5.0f}}};
  away.euler = {{0, {0, 0, 0}}, {0.5f, {0, 0, 25}}};
  exit.states = {{"ExitCard", away}};
  card.AddComponent<RandomCard>().theFigures = table_parts::FigureInfos();
  return card;
}

void AddBoard(Engine& e, GameObject& table) {
  // The callback derives the animation name from the figure's own object name: a figure named
  // "Fox" gets "FoxHop". Renaming a figure therefore changes the animation it asks for.
  GameObject& board = table_parts::Board(
      e, &table, [](GameObject& figure) { figure.AddComponent<Figure>().correctAnimName = figure.name() + "Hop"; });
  board.AddComponent<Figures>();
}

// "<id>Glow": a lit edge around a seat's panel, shown while the seat's SeatLight lights it.
void AddSeatGlow(Engine& e, GameObject& seat, const std::string& id, Vec2 center, Vec2 size) {
  // The extra 14 shows as a rim 7 wide: the glow lies on layer -2, beneath the seat's panel on -1,
  // which covers its middle.
  Panel& glow = Box(e, id + "Glow", &seat, center, size + Vec2{14, 14}, kSeatGlow);
  glow.cornerRadius = 22;
  glow.layer = -2;
  glow.gameObject().SetActive(false);
  // SeatLight sits on the seat and not on the glow, so hiding the glow does not switch off the
  // component that has to show it again.
  seat.AddComponent<SeatLight>().glow = &glow.gameObject();
}

GameObject& AddOpponent(Engine& e, GameObject& table, int n, std::vector<std::string> names) {
  const Vec2 at = kOpponentSpots[n - 1].sideways - Vec2{40, 0};
  const std::string id = "IA" + std::to_string(n);
  GameObject& seat = e.CreateObject(id, &table);
  auto& ia = seat.AddComponent<IA>();
  ia.iaNames = std::move(names);
  // The name across the top; the avatar, the score and the emoji side by side beneath it.
  ia.iaNameText = &Label(e, id + "Name", &seat, at + Vec2{50, -45}, {230, 34}, {}, 24);
  ia.iaPointsText = &Label(e, id + "Points", &seat, at + Vec2{48, 18}, {70, 48}, "0", 40);
  scene_parts::AddAvatarView<IARandomAvatar>(e, id + "Avatar", &seat, at + Vec2{-35, 14}, {84, 84});
  table_parts::Emoji(e, id + "Emoji", &seat, at + Vec2{124, 18});
  // The panel comes after the children the opponent finds by place (its emoji
  // is the fourth), is drawn beneath them by its layer, and hides with the seat.
  Box(e, id + "Seat", &seat, at + Vec2{40, 0}, kSeatSize, kPanel).layer = -1;
  AddSeatGlow(e, seat, id, at + Vec2{40, 0}, kSeatSize);
  return seat;
}

// The end of a match, over the middle of the table.
void AddResultPanel(Engine& e, GameObject& table, OfflineTable& built, const std::function<void()>& onHome,
                    GameObject& pauseButton) {
  GameObject& holder = e.CreateObject("Result", &table);
  auto& result = holder.AddComponent<ResultPanel>();
  Panel& panel = Box(e, "ResultPanel", &holder, kResultSpot.sideways, {560, 590}, kResultBackground);
  panel.layer = kResultLayer;
  panel.blocksPresses = true;
  GameObject* p = &panel.gameObject();
  auto onPanel = [](auto& w) -> decltype(w) {
    w.layer = kResultLayer;
    return w;
  };
  Text& title = onPanel(Label(e, "ResultTitle", p, {640, 125}, {520, 56}, {}, 40));
  title.bold = true;
  result.title = &title;
  const scene_parts::AvatarSlots winner = scene_parts::StackedAvatar(e, "WinnerAvatar", p, {570, 235}, {140, 140});
  result.winner = winner.root;
  result.avatar = {winner.body, winner.face, winner.hair, winner.kit};
  onPanel(*winner.backdrop);
  for (Image* part : result.avatar) onPanel(*part);
  result.emoji = &onPanel(Picture(e, "WinnerEmoji", p, {720, 235}, {96, 96}));
  result.star = &onPanel(Picture(e, "ResultStar", p, {790, 540}, {56, 56}, art::Of(art::kStar))).gameObject();
  result.star->SetActive(false);
  for (int i = 0; i < 4; ++i) {
    const float y = 338 + 42.0f * static_cast<float>(i);
    Text& name = onPanel(Label(e, "ResultName" + std::to_string(i + 1), p, {590, y}, {260, 38}, {}, 26));
    name.align = Align::Left;
    Text& points = onPanel(Label(e, "ResultPoints" + std::to_string(i + 1), p, {790, y}, {80, 38}, {}, 26));
    points.align = Align::Right;
    points.bold = true;
    result.names.push_back(&name);
    result.points.push_back(&points);
  }
  Panel& coins = Box(e, "CoinsEarned", p, {640, 540}, {200, 60}, kPanel);
  coins.layer = kResultLayer;
  onPanel(Label(e, "CoinsEarnedText", &coins.gameObject(), {665, 540}, {110, 52}, {}, 40));
  onPanel(Picture(e, "CoinIcon", &coins.gameObject(), {590, 540}, {44, 44}, art::Of(art::kCoin)));
  coins.gameObject().SetActive(false);
  built.coinsEarned = &coins.gameObject();
  Button& home = Press(e, "Home", p, {640, 618}, {220, 56}, "Home", onHome);
  home.layer = kResultLayer;
  built.homeButton = &home.gameObject();
  built.homeButton->SetActive(false);
  result.panel = p;
  result.pauseButton = &pauseButton;
  result.screenText = &built.screenText->gameObject();
  p->SetActive(false);
}

// On the table, so that it is there while a match or practice runs and not on
// the menu. The panel is also the way out of practice, which has no end.
// It covers the whole screen, opaque: a card read while the clock stands still
// could be answered the moment play resumes.
GameObject& AddPause(Engine& e, GameObject& table, const std::function<void()>& onHome) {
  GameObject& control = e.CreateObject("PauseControl", &table);
  auto& pause = control.AddComponent<Pause>();
  pause.pauseButton =
      &Press(e, "Pause", &control, kPauseButtonSpot.sideways, {80, 52}, "II", [&pause] { pause.PauseButton(); });
  Panel& cover = Box(e, "PausePanel", &control, {640, 360}, Engine::kSidewaysCanvas, kPauseCover);
  cover.cornerRadius = 0;
  cover.blocksPresses = true;
  GameObject& onPanel = cover.gameObject();
  Panel& card = Box(e, "PauseCard", &onPanel, {640, 360}, {420, 300}, scene_parts::kDialog);
  Text& title = Label(e, "PauseTitle", &onPanel, {640, 260}, {360, 56}, "Paused", 40);
  title.bold = true;
  pause.resumeButton = &Press(e, "Resume", &onPanel, {640, 350}, {240, 60}, "Resume", [&pause] { pause.Unpause(); });
  Button& home = Press(e, "PauseHome", &onPanel, {640, 430}, {240, 60}, "Main menu", onHome);
  // One layer, drawn in the order made: the cover, the card, what is on the card.
  for (Widget* w : std::initializer_list<Widget*>{&cover, &card, &title, pause.resumeButton, &home})
    w->layer = kPauseLayer;
  pause.pausePanel = &onPanel;
  onPanel.SetActive(false);
  return pause.pauseButton->gameObject();
}

// The upright places of everything the table shows; the camera's too, where the scene has one.
Arrangement& Arrange(Engine& e, GameObject& table, GameObject& player, const OfflineTable& built) {
  auto& arrangement = table.AddComponent<Arrangement>();
  for (std::size_t i = 0; i < built.theIAs.size(); ++i)
    arrangement.Move(*built.theIAs[i], kOpponentSpots[i].sideways, kOpponentSpots[i].upright);
  arrangement.Move(player, kPlayerSpot.sideways, kPlayerSpot.upright);
  arrangement.Move(*e.FindObject("ResultPanel", true), kResultSpot.sideways, kResultSpot.upright);
  arrangement.Place(*built.screenText, {kScreenTextSpot.sideways, kScreenTextSize},
                    {kScreenTextSpot.upright, kUprightScreenTextSize});
  auto* pause = e.FindObject("PauseControl", true)->GetComponent<Pause>();
  arrangement.Place(*pause->pauseButton, {kPauseButtonSpot.sideways, pause->pauseButton->size},
                    {kPauseButtonSpot.upright, pause->pauseButton->size});
  auto* cover = pause->pausePanel->GetComponent<Panel>();
  arrangement.Place(*cover, {Engine::kSidewaysCanvas * 0.5f, Engine::kSidewaysCanvas},
                    {Engine::kUprightCanvas * 0.5f, Engine::kUprightCanvas});
  arrangement.Move(*pause->pausePanel, kPauseCardSpot.sideways, kPauseCardSpot.upright);
  if (Camera* camera = e.mainCamera()) arrangement.Aim(*camera, kTableFov, kUprightTableFov);
  return arrangement;
}

}  // namespace

GameObject& AddTableCamera(Engine& e, Vec3 position) {
  GameObject& camera = e.CreateObject("Main Camera");
  camera.SetLocalPosition(position);
  // The tilt and the position belong together: from kCameraAtTable, 5 up and 4.2 back, a view 50
  // degrees down meets height 0 about 5 / tan 50 = 4.2 ahead, so close to z = 0. Changing one
  // alone moves the table off the middle of the view.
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
      &AddOpponent(e, table, 1, {"Ana", "Bruno", "Carla", "Diego", "Elena"}),
      &AddOpponent(e, table, 2, {"Fabio", "Gala", "Hugo", "Iris", "Ana"}),
      &AddOpponent(e, table, 3, {"Julia", "Kiko", "Lola", "Mateo", "Bruno"}),
  };

  GameObject& player = e.CreateObject("Player", &table);
  Box(e, "PlayerSeat", &player, kPlayerSeat, kPlayerSeatSize, kPanel).layer = -1;
  AddSeatGlow(e, player, "Player", kPlayerSeat, kPlayerSeatSize);
  auto& seat = player.AddComponent<PlayerControl>();
  seat.playerNickname = &Label(e, "PlayerNickname", &player, kPlayerSeat + Vec2{0, -62}, {220, 36}, {}, 24);
  scene_parts::AddAvatarView<AvatarController>(e, "PlayerAvatar", &player, kPlayerSeat + Vec2{-70, 15}, {92, 92});
  built.playerPointsText = &Label(e, "PlayerPoints", &player, kPlayerSeat + Vec2{13, 15}, {64, 56}, "0", 44);
  seat.emoji = &table_parts::Emoji(e, "PlayerEmoji", &player, kPlayerSeat + Vec2{85, 15});

  built.screenText = &Label(e, "ScreenText", &table, kScreenTextSpot.sideways, kScreenTextSize, {}, 40);
  GameObject& pauseButton = AddPause(e, table, onHome);
  AddResultPanel(e, table, built, onHome, pauseButton);
  built.arrangement = &Arrange(e, table, player, built);

  built.card = BuildCard;
  built.cardPosition = kCardPosition;
  built.root = &table;
  return built;
}

}  // namespace qf
