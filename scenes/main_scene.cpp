#include "scenes/main_scene.h"

#include <vector>

#include "content/art.h"
#include "match/card.h"
#include "match/figure.h"
#include "match/figure_info.h"
#include "match/figures.h"
#include "match/game_controller.h"
#include "match/ia.h"
#include "match/ia_random_avatar.h"
#include "match/player_control.h"
#include "match/random_card.h"
#include "sound/fx_controller.h"
#include "menus/initial_logo.h"
#include "sound/music_controller.h"
#include "menus/pause.h"
#include "menus/play_button.h"
#include "menus/rounds_controller.h"
#include "menus/skull_rotation.h"
#include "profile/player_name.h"
#include "profile/resource_storage.h"
#include "scenes/table_parts.h"
#include "scenes/widgets.h"

namespace qf {

// Object names, kept stable for scripts and the trace:
//   menu     buttons "Rounds15" "Rounds30" "Rounds50" "Duel" "Practice" (mode indices 0 to 4), "Play",
//            "SoundOff" "SoundOn", "NameConfirm"; input field "NameField";
//            labels "Title", "Greeting"; objects "ModePanel" (holds what only the menu shows),
//            "Star" (the panel's first child), "NamePanel" (under the mode panel), "Logo", "Decoration"
//   table    "TheGame" (hidden until a match starts), "Board" with slots "Slot1".."Slot5" whose first
//            children are the figures, named by figure name ("Whale" "Fox" "Duck" "Crow" "Plum");
//            seats "IA1" "IA2" "IA3" (children: "IA<n>Name", "IA<n>Points", "IA<n>Avatar",
//            "IA<n>Emoji") and "Player" ("PlayerNickname", "PlayerEmoji", "PlayerPoints");
//            labels "ScreenText", "CoinsEarnedText" (first child of "CoinsEarned"); button "Home";
//            button "Pause", and "PausePanel" (shown while paused) with buttons "Resume" and
//            "PauseHome" (back to the menu, as "Home")
//   other    "Main Camera", "Music", "Effects", "Catalogue", "GameController"; card copies
//            "Card1", "Card2", ... in the order of the deals

namespace {

using namespace widgets;

using parts::kCameraAtTable;
using parts::kCameraTilt;
constexpr Vec3 kCameraAtMenu{0, 5.6f, -4.8f};
constexpr Vec3 kCardPosition{0, 0.02f, -1.0f};
constexpr float kCardScale = 2.5f;

void AddAvatar(Engine& e, std::string name, GameObject* parent, Vec2 center) {
  const parts::AvatarImages images = parts::Avatar(e, std::move(name), parent, center);
  auto& random = images.root->AddComponent<IARandomAvatar>();
  random.cbody = images.body;
  random.cface = images.face;
  random.chair = images.hair;
  random.ckit = images.kit;
}

// ---- services ---------------------------------------------------------------

void AddCamera(Engine& e) {
  GameObject& camera = e.CreateObject("Main Camera");
  camera.SetLocalPosition(kCameraAtMenu);
  camera.SetLocalRotation(Quat::Euler(kCameraTilt, 0, 0));
  camera.AddComponent<Camera>().backgroundColor = {0.06f, 0.08f, 0.16f, 1};
  // The play button's move from the menu view down to the table.
  auto& move = camera.AddComponent<Animation>();
  AnimationClip toTable;
  toTable.name = "ToTable";
  toTable.length = 1.0f;
  toTable.position = {{0, kCameraAtMenu}, {1.0f, kCameraAtTable}};
  move.clips = {toTable};
  move.defaultClip = "ToTable";
}

// ---- the table --------------------------------------------------------------

GameObject& BuildCard(Engine& e) {
  GameObject& card = parts::CardBody(e, kCardScale);
  auto& exit = card.AddComponent<Animator>();
  AnimationClip away;
  away.name = "CardAway";
  away.length = 0.5f;
  away.position = {{0, kCardPosition}, {0.5f, kCardPosition + Vec3{0, 0.6f, -4.0f}}};
  away.euler = {{0, {0, 0, 0}}, {0.5f, {0, 0, 25}}};
  exit.states = {{"ExitCard", away}};
  card.AddComponent<RandomCard>().theFigures = parts::FigureInfos();
  return card;
}

void AddBoard(Engine& e, GameObject& table) {
  GameObject& board = parts::Board(e, &table, [](GameObject& figure) {
    figure.AddComponent<Figure>().correctAnimName = figure.name() + "Hop";
  });
  board.AddComponent<Figures>();
}

GameObject& AddOpponent(Engine& e, GameObject& table, int n, Vec2 at, std::vector<std::string> names) {
  const std::string id = "IA" + std::to_string(n);
  GameObject& seat = e.CreateObject(id, &table);
  auto& ia = seat.AddComponent<IA>();
  ia.iaNames = std::move(names);
  ia.iaNameText = &Label(e, id + "Name", &seat, at + Vec2{70, -40}, {150, 36}, {}, 24);
  ia.iaPointsText = &Label(e, id + "Points", &seat, at + Vec2{70, 10}, {150, 48}, "0", 40);
  AddAvatar(e, id + "Avatar", &seat, at + Vec2{-40, 0});
  parts::Emoji(e, id + "Emoji", &seat, at + Vec2{70, 55});
  // The panel comes after the children the opponent finds by place (its emoji
  // is the fourth), is drawn beneath them by its layer, and hides with the seat.
  Box(e, id + "Seat", &seat, at + Vec2{40, 0}, {250, 150}, parts::kPanel).layer = -1;
  return seat;
}

// On the table, so that it is there while a match or practice runs and not on
// the menu. The panel is also the way out of practice, which has no end.
void AddPause(Engine& e, GameObject& table, GameController& controller) {
  GameObject& control = e.CreateObject("PauseControl", &table);
  auto& pause = control.AddComponent<Pause>();
  pause.pauseButton = &Press(e, "Pause", &control, {1220, 40}, {80, 52}, "II", [&pause] { pause.PauseButton(); });
  Panel& panel = Box(e, "PausePanel", &control, {640, 360}, {420, 300}, parts::kDialog);
  GameObject& onPanel = panel.gameObject();
  Label(e, "PauseTitle", &onPanel, {640, 260}, {360, 56}, "Paused", 40).bold = true;
  pause.resumeButton = &Press(e, "Resume", &onPanel, {640, 350}, {240, 60}, "Resume", [&pause] { pause.Unpause(); });
  Press(e, "PauseHome", &onPanel, {640, 430}, {240, 60}, "Main menu", [&controller] { controller.ResetGame(); });
  panel.blocksPresses = true;
  pause.pausePanel = &onPanel;
  onPanel.SetActive(false);
}

GameObject& BuildTable(Engine& e, GameController& controller) {
  GameObject& table = e.CreateObject("TheGame");
  table.SetActive(false);
  parts::Felt(e, &table);
  AddBoard(e, table);

  controller.theIAs = {
      &AddOpponent(e, table, 1, {150, 170}, {"Ana", "Bruno", "Carla", "Diego", "Elena"}),
      &AddOpponent(e, table, 2, {150, 360}, {"Fabio", "Gala", "Hugo", "Iris", "Ana"}),
      &AddOpponent(e, table, 3, {150, 550}, {"Julia", "Kiko", "Lola", "Mateo", "Bruno"}),
  };

  GameObject& player = e.CreateObject("Player", &table);
  Box(e, "PlayerSeat", &player, {1130, 360}, {250, 190}, parts::kPanel);
  auto& seat = player.AddComponent<PlayerControl>();
  seat.playerNickname = &Label(e, "PlayerNickname", &player, {1130, 300}, {220, 36}, {}, 24);
  seat.emoji = &parts::Emoji(e, "PlayerEmoji", &player, {1060, 380});
  controller.playerPointsText = &Label(e, "PlayerPoints", &player, {1170, 380}, {120, 56}, "0", 44);

  controller.screenText = &Label(e, "ScreenText", &table, {640, 56}, {900, 64}, {}, 40);
  controller.homeButton =
      &Press(e, "Home", &table, {640, 640}, {220, 60}, "Home", [&controller] { controller.ResetGame(); })
           .gameObject();
  controller.homeButton->SetActive(false);
  Panel& coins = Box(e, "CoinsEarned", &table, {640, 560}, {200, 64}, parts::kPanel);
  Label(e, "CoinsEarnedText", &coins.gameObject(), {660, 560}, {120, 56}, {}, 40);
  Picture(e, "CoinIcon", &coins.gameObject(), {590, 560}, {44, 44}, art::Of(art::kCoin));
  coins.gameObject().SetActive(false);
  controller.coinsEarned = &coins.gameObject();

  AddPause(e, table, controller);

  controller.card = BuildCard;
  controller.cardPosition = kCardPosition;
  return table;
}

// ---- the menu ---------------------------------------------------------------

void BuildMenu(Engine& e, GameObject& table) {
  GameObject& menu = e.CreateObject("Menu");
  // What belongs to the menu alone sits under the mode panel, which the play
  // button hides; its first child is the star.
  Panel& panel = Box(e, "ModePanel", &menu, {640, 430}, {420, 470}, parts::kPanel);
  GameObject& modes = panel.gameObject();
  Picture(e, "Star", &modes, {800, 240}, {64, 64}, art::Of(art::kStar)).gameObject().SetActive(false);
  Label(e, "Title", &modes, {640, 70}, {600, 80}, "Quick Five", 64).bold = true;
  Text& greeting = Label(e, "Greeting", &modes, {640, 140}, {600, 44}, {}, 30);
  auto& selector = modes.AddComponent<RoundsController>();
  const char* names[] = {"Rounds15", "Rounds30", "Rounds50", "Duel", "Practice"};
  const char* labels[] = {"15 rounds", "30 rounds", "50 rounds", "Online duel", "Practice"};
  for (int i = 0; i < 5; ++i)
    Press(e, names[i], &modes, {640, 250.0f + 62.0f * static_cast<float>(i)}, {300, 52}, labels[i],
          [&selector, i] { selector.SetRounds(i); });
  GameObject& play = e.CreateObject("Play", &modes);
  auto& start = play.AddComponent<PlayButton>();
  start.modeKey = "15rounds";
  start.theGame = &table;
  start.difficultyPanel = &modes;
  auto& playButton = play.AddComponent<Button>();
  playButton.label = "Play";
  playButton.center = {640, 600};
  playButton.size = {240, 64};
  playButton.color = {0.95f, 0.55f, 0.15f, 1};
  playButton.Keep(playButton.onClick.Subscribe([&start] { start.StartGameWithThisDifficulty(); }));

  parts::AddSoundSwitch(e, &menu, {1130, 40});

  // A panel of the menu: it goes with the menu when a match starts.
  GameObject& entry = e.CreateObject("NameEntry", &modes);
  auto& name = entry.AddComponent<PlayerName>();
  name.playerName = &greeting;
  Panel& namePanel = Box(e, "NamePanel", &entry, {640, 360}, {520, 260}, parts::kDialog);
  namePanel.blocksPresses = true;  // the mode buttons beneath wait until it is closed
  name.namePanel = &namePanel.gameObject();
  Label(e, "NamePrompt", name.namePanel, {640, 280}, {460, 44}, "What is your name?", 30);
  GameObject& field = e.CreateObject("NameField", name.namePanel);
  auto& input = field.AddComponent<InputField>();
  input.center = {640, 350};
  input.size = {300, 56};
  input.placeholder = "7 letters";
  name.nameInputField = &input;
  Press(e, "NameConfirm", name.namePanel, {640, 430}, {200, 56}, "OK", [&name] { name.SetPlayerName(); });
  name.namePanel->SetActive(false);

  GameObject& decoration = e.CreateObject("Decoration", &modes);
  decoration.SetLocalPosition({3.2f, 0, 1.2f});
  auto& look = decoration.AddComponent<SpriteRenderer>();
  look.SetSprite(art::Of(art::kDecoration));
  look.size = {1.2f, 1.2f};
  decoration.AddComponent<SkullRotation>();

  GameObject& logo = e.CreateObject("InitialLogo");
  logo.AddComponent<InitialLogo>();
  Picture(e, "Logo", &logo, {640, 360}, {1280, 720}, art::Of(art::kLogo)).gameObject().SetActive(false);
}

}  // namespace

void BuildMainScene(Engine& engine) {
  parts::AddCatalogue(engine);
  parts::AddSound(engine);
  AddCamera(engine);
  auto& controller = engine.CreateObject("GameController").AddComponent<GameController>();
  GameObject& table = BuildTable(engine, controller);
  BuildMenu(engine, table);
}

}  // namespace qf
