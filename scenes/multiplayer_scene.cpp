#include "scenes/multiplayer_scene.h"

#include "content/art.h"
#include "online/avatar_controller_online.h"
#include "online/away_seat_mark.h"
#include "online/card_online.h"
#include "online/figure_online.h"
#include "online/figures_online.h"
#include "online/game_controller_pvp.h"
#include "online/lobby_1v1.h"
#include "online/player_online.h"
#include "online/your_seat_mark.h"
#include "platform/animation.h"
#include "platform/arrangement.h"
#include "platform/network.h"
#include "scenes/offline_table.h"
#include "scenes/scene_parts.h"
#include "scenes/table_parts.h"
#include "scenes/widgets.h"

namespace qf {

// Object names, kept stable for scripts and the trace:
//   lobby    "Lobby", panel "LobbyPanel" with labels "LobbyLog", "PlayerCount" and "FriendCode", the input
//            field "FriendCodeInput" and the buttons "FriendCreate", "FriendJoin" and "Back"
//   duel     "GameController"; "Board" with slots "Slot1".."Slot5" whose first children are the figures,
//            named by figure name ("Whale" "Fox" "Duck" "Crow" "Plum"); "Card"; avatar displays
//            "Avatar1" "Avatar2"; labels "ScreenText", "Nick1" "Nick2", "Score1" "Score2"; emojis
//            "Emoji1" "Emoji2"; "You1" "You2" (the mark of this device's own seat); labels "Away1" "Away2"
//            (shown while that seat's game reconnects); coin objects "Coins1" "Coins2"
//            (labels "Coins1Text" "Coins2Text"); buttons "Home" and "Rematch"
//   other    "Main Camera", "Music", "Effects", "Catalogue", buttons "SoundOff" "SoundOn"; each peer's
//            player object "Player", a network copy
// Network ids of the scene's networked objects: the controller 1, the card 2, the figure set 3, the
// figures 10 to 14 in board order, the avatar displays 21 and 22.

namespace {

using namespace widgets;

constexpr NetId kControllerId = 1;
constexpr NetId kCardId = 2;
constexpr NetId kBoardId = 3;
constexpr NetId kFirstFigureId = 10;
constexpr NetId kFirstAvatarId = 21;

using table_parts::kCardPosition;
using table_parts::kCardScale;
constexpr Vec3 kCardAway{0, 0.6f, -5.0f};  // out of view, where the card waits and goes

// Where the duel stands on each canvas: sideways a seat at each side of the
// table, upright both beneath it, nearest the thumbs; the lobby over the middle.
// A seat is placed by its panel's centre.
constexpr float kSeatY = 380;
constexpr Spot kSeatSpots[] = {{{150, kSeatY}, {185, 1045}}, {{1130, kSeatY}, {535, 1045}}};
constexpr Spot kScreenTextSpot{{640, 56}, {320, 60}};  // upright, clear of the sound switch
constexpr Vec2 kScreenTextSize{900, 64}, kUprightScreenTextSize{560, 64};
constexpr Spot kLobbySpot{{640, 400}, {360, 560}};
constexpr Spot kRematchSpot{{640, 560}, {360, 640}};
constexpr Spot kHomeSpot{{640, 640}, {360, 720}};
constexpr Spot kSoundSwitchSpot{{1220, 40}, {660, 44}};
constexpr float kAwaySize = 22, kUprightAwaySize = 24;

GameObject& BuildPlayer(Engine& e) {
  GameObject& player = e.CreateObject(kPlayerTemplateName);
  player.AddComponent<NetworkView>();
  player.AddComponent<PlayerOnline>();
  return player;
}

void AddCard(Engine& e) {
  GameObject& card = table_parts::CardBody(e, kCardScale);
  card.SetLocalPosition(kCardAway);
  card.AddComponent<NetworkView>(kCardId);
  AnimationClip enter;
  enter.name = "Enter";
  enter.length = 0.4f;
  enter.position = {{0, kCardAway}, {0.4f, kCardPosition}};
  AnimationClip exit;
  exit.name = "Exit";
  exit.length = 0.5f;
  exit.position = {{0, kCardPosition}, {0.5f, kCardAway}};
  exit.euler = {{0, {0, 0, 0}}, {0.5f, {0, 0, 25}}};
  card.AddComponent<Animation>().clips = {enter, exit};
  card.AddComponent<CardOnline>().theFigures = table_parts::FigureInfos();
}

void AddBoard(Engine& e) {
  NetId next = kFirstFigureId;
  GameObject& board = table_parts::Board(e, nullptr, [&next](GameObject& figure) {
    figure.AddComponent<NetworkView>(next++);
    figure.AddComponent<FigureOnline>().correctAnimName = figure.name() + "Hop";
  });
  board.AddComponent<NetworkView>(kBoardId);
  board.AddComponent<FiguresOnline>();
}

struct Seat {
  Text* nick;
  Text* score;
  Image* emoji;
  GameObject* coins;
  GameObject* avatar;
};

Seat AddSeat(Engine& e, int n) {
  const float x = kSeatSpots[n - 1].sideways.x;
  const std::string id = std::to_string(n);
  GameObject& seat = e.CreateObject("Seat" + id);
  Box(e, "Seat" + id + "Panel", &seat, {x, kSeatY}, {250, 300}, scene_parts::kPanel).layer = -1;
  Seat s{};
  s.nick = &Label(e, "Nick" + id, &seat, {x, 260}, {230, 40}, {}, 26);
  // "You" over the seat that is this device's own.
  GameObject& you = e.CreateObject("You" + id, &seat);
  Picture(e, "You" + id + "Badge", &you, {x, 212}, {96, 48}, art::Of(art::kYouMark));
  Text& youText = Label(e, "You" + id + "Text", &you, {x, 210}, {90, 40}, "You", 24);
  youText.bold = true;
  youText.color = {0.22f, 0.13f, 0.0f, 1};
  you.SetActive(false);
  auto& mine = seat.AddComponent<YourSeatMark>();
  mine.seat = n;
  mine.mark = &you;
  // "Reconnecting..." under the name while the seat's game is getting back in.
  Text& away = Label(e, "Away" + id, &seat, {x, 296}, {230, 32}, "Reconnecting...", kAwaySize);
  away.gameObject().SetActive(false);
  auto& awayMark = seat.AddComponent<AwaySeatMark>();
  awayMark.seat = n;
  awayMark.mark = &away.gameObject();
  auto& display = scene_parts::AddAvatarView<AvatarControllerOnline>(e, "Avatar" + id, &seat, {x - 50, 350}, {96, 96});
  display.gameObject().AddComponent<NetworkView>(kFirstAvatarId + n - 1);
  display.seat = n;
  s.avatar = &display.gameObject();
  s.score = &Label(e, "Score" + id, &seat, {x + 60, 350}, {110, 60}, "0", 48);
  s.emoji = &table_parts::Emoji(e, "Emoji" + id, &seat, {x, 470});
  Panel& coins = Box(e, "Coins" + id, &seat, {x, 580}, {180, 60}, scene_parts::kPanel);
  Label(e, "Coins" + id + "Text", &coins.gameObject(), {x + 20, 580}, {110, 52}, {}, 36);
  Picture(e, "Coins" + id + "Icon", &coins.gameObject(), {x - 50, 580}, {40, 40}, art::Of(art::kCoin));
  coins.gameObject().SetActive(false);
  s.coins = &coins.gameObject();
  return s;
}

GameControllerPVP& AddDuel(Engine& e, const DuelLengths& lengths) {
  GameObject& object = e.CreateObject("GameController");
  object.AddComponent<NetworkView>(kControllerId);
  auto& controller = object.AddComponent<GameControllerPVP>();
  controller.rounds = lengths.rounds;
  controller.timings = lengths.timings();
  table_parts::Felt(e, nullptr);
  AddCard(e);
  AddBoard(e);
  const Seat one = AddSeat(e, 1);
  const Seat two = AddSeat(e, 2);
  controller.nickPlayer1 = one.nick;
  controller.nickPlayer2 = two.nick;
  controller.scoreTexts = {one.score, two.score};
  controller.emojiTransform1 = one.emoji;
  controller.emojiTransform2 = two.emoji;
  controller.coinsText1 = one.coins;
  controller.coinsText2 = two.coins;
  controller.avatarController1 = one.avatar;
  controller.avatarController2 = two.avatar;
  controller.card = e.FindObject("Card");
  controller.screenText = &Label(e, "ScreenText", nullptr, kScreenTextSpot.sideways, kScreenTextSize, {}, 40);
  return controller;
}

void AddLobby(Engine& e, GameControllerPVP& controller) {
  GameObject& object = e.CreateObject("Lobby");
  auto& lobby = object.AddComponent<Multiplayer::Lobby1v1>();
  Panel& panel = Box(e, "LobbyPanel", &object, kLobbySpot.sideways, {680, 580}, scene_parts::kDialog);
  panel.layer = 5;
  panel.blocksPresses = true;  // the table beneath waits for the rival
  GameObject* p = &panel.gameObject();
  Label(e, "LobbyTitle", p, {640, 160}, {600, 56}, "Online duel", 40).layer = 6;
  Text& log = Label(e, "LobbyLog", p, {640, 270}, {620, 150}, "Looking for a rival...", 24);
  log.layer = 6;
  log.wrap = true;  // one line per event, each wrapped to the panel
  Text& count = Label(e, "PlayerCount", p, {640, 375}, {300, 48}, {}, 36);
  count.layer = 6;
  Press(e, "FriendCreate", p, {480, 445}, {300, 56}, "Play with a friend", [&lobby] {
    lobby.CreateFriendRoom();
  }).layer = 6;
  Text& code = Label(e, "FriendCode", p, {810, 445}, {300, 56}, {}, 34);
  code.layer = 6;
  GameObject& field = e.CreateObject("FriendCodeInput", p);
  auto& input = field.AddComponent<InputField>();
  input.center = {480, 520};
  input.size = {300, 56};
  input.placeholder = "Friend's code";
  input.characterLimit = static_cast<int>(kFriendCodeLength);
  input.layer = 6;
  Press(e, "FriendJoin", p, {810, 520}, {300, 56}, "Join the friend", [&lobby] { lobby.JoinFriendRoom(); }).layer = 6;
  Button& back = Press(e, "Back", p, {640, 615}, {220, 56}, "Back", [&lobby] { lobby.ResetGame(); });
  back.layer = 6;
  lobby.FriendCode = &code;
  lobby.FriendCodeInput = &input;
  lobby.onlineMenuCanvas = p;
  lobby.Log = &log;
  lobby.PlayerCount = &count;
  lobby.playerTemplate = kPlayerTemplateName;

  GameObject& home =
      Press(e, "Home", nullptr, kHomeSpot.sideways, {220, 60}, "Home", [&lobby] { lobby.ResetGame(); }).gameObject();
  home.SetActive(false);
  controller.homeButton = &home;
  GameObject& rematch = Press(e, "Rematch", nullptr, kRematchSpot.sideways, {220, 60}, "Rematch", [&controller] {
                          controller.Rematch();
                        }).gameObject();
  rematch.SetActive(false);
  controller.rematchButton = &rematch;
}

// The upright places of the duel's table, its lobby and its buttons, and the camera's aim.
void Arrange(Engine& e, GameControllerPVP& controller) {
  auto& arrangement = controller.gameObject().AddComponent<Arrangement>();
  for (int n = 1; n <= 2; ++n) {
    const std::string id = std::to_string(n);
    arrangement.Move(*e.FindObject("Seat" + id, true), kSeatSpots[n - 1].sideways, kSeatSpots[n - 1].upright);
    arrangement.Letter(*e.FindObject("Away" + id, true)->GetComponent<Text>(), kAwaySize, kUprightAwaySize);
  }
  arrangement.Place(*controller.screenText, {kScreenTextSpot.sideways, kScreenTextSize},
                    {kScreenTextSpot.upright, kUprightScreenTextSize});
  arrangement.Move(*e.FindObject("LobbyPanel", true), kLobbySpot.sideways, kLobbySpot.upright);
  arrangement.Move(*controller.rematchButton, kRematchSpot.sideways, kRematchSpot.upright);
  arrangement.Move(*controller.homeButton, kHomeSpot.sideways, kHomeSpot.upright);
  scene_parts::ArrangeSoundSwitch(e, arrangement, kSoundSwitchSpot.sideways, kSoundSwitchSpot.upright);
  if (Camera* camera = e.mainCamera()) arrangement.Aim(*camera, kTableFov, kUprightTableFov);
}

}  // namespace

void BuildMultiplayerScene(Engine& engine, const DuelLengths& lengths) {
  if (NetworkObjects* net = engine.network()) net->RegisterTemplate(kPlayerTemplateName, BuildPlayer);
  scene_parts::AddCatalogue(engine);
  scene_parts::AddSound(engine);
  AddTableCamera(engine, kCameraAtTable);
  GameControllerPVP& controller = AddDuel(engine, lengths);
  AddLobby(engine, controller);
  scene_parts::AddSoundSwitch(engine, nullptr, kSoundSwitchSpot.sideways);
  Arrange(engine, controller);
}

}  // namespace qf
