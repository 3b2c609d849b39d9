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
#include "platform/rewarded_ad_object.h"
#include "profile/ad_initializator.h"
#include "profile/coins_label.h"
#include "profile/player_name.h"
#include "profile/resource_storage.h"
#include "scenes/avatar_scene.h"
#include "scenes/challenge_scene.h"
#include "scenes/scene_parts.h"
#include "scenes/shop_scene.h"
#include "scenes/widgets.h"

namespace qf {

// Object names, kept stable for scripts and the trace:
//   menu     buttons "Rounds15" "Rounds30" "Rounds50" "Duel" "Practice" (mode indices 0 to 4), "Play",
//            "Pause" "Resume", "SoundOff" "SoundOn", "NameConfirm"; input field "NameField";
//            labels "Title", "Greeting"; objects "ModePanel" (holds what only the menu shows),
//            "Star" (the panel's first child), "NamePanel", "Logo", "Decoration"
//   profile  under the mode panel: buttons "OpenAvatar" "OpenShop" "OpenChallenge" (load "Avatar",
//            "Shop", "Challenge"), "MenuWatchAd"; labels "MenuCoins", "MenuAdMessage";
//            "RandomAvatar" (the decoration avatar); "MenuAdvert" (the scene's advert object)
//   table    "TheGame" (hidden until a match starts), "Board" with slots "Slot1".."Slot5" whose first
//            children are the figures, named by figure name ("Whale" "Fox" "Duck" "Crow" "Plum");
//            seats "IA1" "IA2" "IA3" (children: "IA<n>Name", "IA<n>Points", "IA<n>Avatar",
//            "IA<n>Emoji") and "Player" ("PlayerNickname", "PlayerEmoji", "PlayerPoints");
//            labels "ScreenText", "CoinsEarnedText" (first child of "CoinsEarned"); button "Home"
//   other    "Main Camera", "Music", "Effects", "Catalogue", "GameController"; card copies
//            "Card1", "Card2", ... in the order of the deals

namespace {

using namespace widgets;

constexpr Vec3 kCameraAtTable{0, 5.0f, -4.2f};
constexpr Vec3 kCameraAtMenu{0, 5.6f, -4.8f};
constexpr float kCameraTilt = 50;  // degrees down
constexpr float kSlotSpacing = 1.1f;
constexpr float kSlotZ = 0.9f;
constexpr Vec3 kCardPosition{0, 0.02f, -1.0f};
constexpr float kCardScale = 2.5f;

using scene_parts::kPanel;
using scene_parts::Toggle;

AnimationClip Pulse(const char* name, float seconds, float peak) {
  AnimationClip c;
  c.name = name;
  c.length = seconds;
  c.scale = {{0, {1, 1, 1}}, {seconds * 0.4f, {peak, peak, peak}}, {seconds, {1, 1, 1}}};
  return c;
}

// An emoji image whose clips the seats play.
Image& Emoji(Engine& e, std::string name, GameObject* parent, Vec2 center) {
  Image& image = Picture(e, std::move(name), parent, center, {72, 72});
  auto& clips = image.gameObject().AddComponent<Animation>();
  clips.clips = {Pulse("EmojiRound", 0.6f, 1.5f), Pulse("EmojiFinal", 1.5f, 2.2f)};
  return image;
}

void AddAvatar(Engine& e, const std::string& name, GameObject* parent, Vec2 center) {
  const scene_parts::AvatarSlots slots = scene_parts::StackedAvatar(e, name, parent, center, {96, 96});
  auto& random = slots.root->AddComponent<IARandomAvatar>();
  random.cbody = slots.body;
  random.cface = slots.face;
  random.chair = slots.hair;
  random.ckit = slots.kit;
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

std::vector<FigureInfo> FigureInfos() {
  std::vector<FigureInfo> infos;
  for (std::size_t i = 0; i < kFigureLooks.size(); ++i)
    infos.push_back({kFigureLooks[i].name, kFigureLooks[i].color, art::Figure(static_cast<int>(i))});
  return infos;
}

GameObject& BuildCard(Engine& e) {
  GameObject& card = e.CreateObject("Card");
  card.SetLocalScale({kCardScale, kCardScale, kCardScale});
  auto& face = card.AddComponent<SpriteRenderer>();
  face.SetSprite(art::Of(art::kCardFace));
  face.flat = true;
  face.size = {0.75f, 0.75f};
  auto& exit = card.AddComponent<Animator>();
  AnimationClip away;
  away.name = "CardAway";
  away.length = 0.5f;
  away.position = {{0, kCardPosition}, {0.5f, kCardPosition + Vec3{0, 0.6f, -4.0f}}};
  away.euler = {{0, {0, 0, 0}}, {0.5f, {0, 0, 25}}};
  exit.states = {{"ExitCard", away}};
  for (int i = 0; i < 2; ++i) {
    GameObject& holder = e.CreateObject("Holder" + std::to_string(i + 1), &card);
    auto& image = holder.AddComponent<SpriteRenderer>();
    image.flat = true;
    image.size = {0.28f, 0.28f};
    GameObject& mark = e.CreateObject("FigureOneMark", &holder);
    auto& markImage = mark.AddComponent<SpriteRenderer>();
    markImage.SetSprite(art::Of(art::kFigureOneMark));
    markImage.flat = true;
    markImage.size = {0.3f, 0.3f};
    mark.SetActive(false);
  }
  card.AddComponent<RandomCard>().theFigures = FigureInfos();
  return card;
}

void AddBoard(Engine& e, GameObject& table) {
  GameObject& board = e.CreateObject("Board", &table);
  board.AddComponent<Figures>();
  for (std::size_t i = 0; i < kFigureLooks.size(); ++i) {
    GameObject& slot = e.CreateObject("Slot" + std::to_string(i + 1), &board);
    slot.SetLocalPosition({(static_cast<float>(i) - 2.0f) * kSlotSpacing, 0, kSlotZ});
    GameObject& figure = e.CreateObject(kFigureLooks[i].name, &slot);
    auto& look = figure.AddComponent<SpriteRenderer>();
    look.SetSprite(art::Figure(static_cast<int>(i)));
    look.SetColor(kFigureLooks[i].color);
    look.size = {0.9f, 0.9f};
    figure.AddComponent<SphereCollider>(0.45f, Vec3{0, 0.45f, 0});
    const std::string clip = std::string(kFigureLooks[i].name) + "Hop";
    AnimationClip hop;
    hop.name = clip;
    hop.length = 0.45f;
    hop.position = {{0, {0, 0, 0}}, {0.2f, {0, 0.35f, 0}}, {0.45f, {0, 0, 0}}};
    figure.AddComponent<Animation>().clips = {hop};
    figure.AddComponent<Figure>().correctAnimName = clip;
  }
}

GameObject& AddOpponent(Engine& e, GameObject& table, int n, Vec2 at, std::vector<std::string> names) {
  const std::string id = "IA" + std::to_string(n);
  GameObject& seat = e.CreateObject(id, &table);
  auto& ia = seat.AddComponent<IA>();
  ia.iaNames = std::move(names);
  ia.iaNameText = &Label(e, id + "Name", &seat, at + Vec2{70, -40}, {150, 36}, {}, 24);
  ia.iaPointsText = &Label(e, id + "Points", &seat, at + Vec2{70, 10}, {150, 48}, "0", 40);
  AddAvatar(e, id + "Avatar", &seat, at + Vec2{-40, 0});
  Emoji(e, id + "Emoji", &seat, at + Vec2{70, 55});
  // The panel comes after the children the opponent finds by place (its emoji
  // is the fourth), is drawn beneath them by its layer, and hides with the seat.
  Box(e, id + "Seat", &seat, at + Vec2{40, 0}, {250, 150}, kPanel).layer = -1;
  return seat;
}

GameObject& BuildTable(Engine& e, GameController& controller) {
  GameObject& table = e.CreateObject("TheGame");
  table.SetActive(false);
  GameObject& felt = e.CreateObject("Table", &table);
  auto& feltLook = felt.AddComponent<SpriteRenderer>();
  feltLook.SetSprite(art::Of(art::kTable));
  feltLook.flat = true;
  feltLook.size = {7.5f, 4.5f};
  AddBoard(e, table);

  controller.theIAs = {
      &AddOpponent(e, table, 1, {150, 170}, {"Ana", "Bruno", "Carla", "Diego", "Elena"}),
      &AddOpponent(e, table, 2, {150, 360}, {"Fabio", "Gala", "Hugo", "Iris", "Ana"}),
      &AddOpponent(e, table, 3, {150, 550}, {"Julia", "Kiko", "Lola", "Mateo", "Bruno"}),
  };

  GameObject& player = e.CreateObject("Player", &table);
  Box(e, "PlayerSeat", &player, {1130, 360}, {250, 190}, kPanel);
  auto& seat = player.AddComponent<PlayerControl>();
  seat.playerNickname = &Label(e, "PlayerNickname", &player, {1130, 300}, {220, 36}, {}, 24);
  seat.emoji = &Emoji(e, "PlayerEmoji", &player, {1060, 380});
  controller.playerPointsText = &Label(e, "PlayerPoints", &player, {1170, 380}, {120, 56}, "0", 44);

  controller.screenText = &Label(e, "ScreenText", &table, {640, 56}, {900, 64}, {}, 40);
  controller.homeButton =
      &Press(e, "Home", &table, {640, 640}, {220, 60}, "Home", [&controller] { controller.ResetGame(); })
           .gameObject();
  controller.homeButton->SetActive(false);
  Panel& coins = Box(e, "CoinsEarned", &table, {640, 560}, {200, 64}, kPanel);
  Label(e, "CoinsEarnedText", &coins.gameObject(), {660, 560}, {120, 56}, {}, 40);
  Picture(e, "CoinIcon", &coins.gameObject(), {590, 560}, {44, 44}, art::Of(art::kCoin));
  coins.gameObject().SetActive(false);
  controller.coinsEarned = &coins.gameObject();

  controller.card = BuildCard;
  controller.cardPosition = kCardPosition;
  return table;
}

// ---- the menu ---------------------------------------------------------------

// The player's own corner of the menu: the way to the avatar screen, the shop
// and the challenge, the balance and the rewarded advert.
void AddProfileCorner(Engine& e, GameObject& menu, GameObject& modes) {
  Box(e, "ProfileCard", &modes, {215, 430}, {300, 470}, kPanel);
  scene_parts::AddRandomAvatar(e, "RandomAvatar", &modes, {215, 330}, {200, 200});
  scene_parts::SceneButton(e, "OpenAvatar", &modes, {215, 520}, {240, 52}, "Avatar", kAvatarSceneName);
  scene_parts::SceneButton(e, "OpenShop", &modes, {215, 585}, {240, 52}, "Emoji shop", kShopSceneName);

  Box(e, "RewardCard", &modes, {1065, 430}, {300, 470}, kPanel);
  scene_parts::SceneButton(e, "OpenChallenge", &modes, {1065, 260}, {240, 52}, "Challenge", kChallengeSceneName);
  Picture(e, "MenuCoinIcon", &modes, {1010, 380}, {44, 44}, art::Of(art::kCoin));
  Text& coins = Label(e, "MenuCoins", &modes, {1090, 380}, {120, 50}, {}, 36);
  coins.gameObject().AddComponent<CoinsLabel>();
  Button& watch = Press(e, "MenuWatchAd", &modes, {1065, 460}, {260, 56}, "Watch an advert: +5", {});
  Text& message = Label(e, "MenuAdMessage", &modes, {1065, 530}, {290, 60}, {}, 20);

  // The advert object works on while a match hides the menu.
  GameObject& advertObject = e.CreateObject("MenuAdvert", &menu);
  auto& advert = advertObject.AddComponent<RewardedAdObject>();
  advert.adUnitId = "house-menu-reward";
  auto& handler = advertObject.AddComponent<AdInitializator>();
  handler.adLog = &message;
  handler.coinsText = &coins;
  handler.adButton = &watch;
  watch.Keep(watch.onClick.Subscribe([&advert] { advert.ShowRewardedAd(); }));
  handler.Listen(advert.OnAdLoaded, [&handler] { handler.OnAdLoaded(); });
  handler.Listen(advert.OnAdFailedToLoad, [&handler] { handler.OnAdFailedToLoad(); });
  handler.Listen(advert.OnAdOpening, [&handler] { handler.OnAdOpening(); });
  handler.Listen(advert.OnAdFailedToShow, [&handler] { handler.OnAdFailedToShow(); });
  handler.Listen(advert.OnUserEarnedReward, [&handler] { handler.OnUserEarnedReward(); });
  handler.Listen(advert.OnAdClosed, [&handler] { handler.OnAdClosed(); });
}

void BuildMenu(Engine& e, GameObject& table) {
  GameObject& menu = e.CreateObject("Menu");
  // What belongs to the menu alone sits under the mode panel, which the play
  // button hides; its first child is the star.
  Panel& panel = Box(e, "ModePanel", &menu, {640, 430}, {420, 470}, kPanel);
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

  AddProfileCorner(e, menu, modes);

  auto& pause = e.CreateObject("PauseControl", &menu).AddComponent<Pause>();
  Button& pauseButton = Press(e, "Pause", &menu, {1220, 40}, {80, 52}, "II", {});
  Button& resumeButton = Press(e, "Resume", &menu, {1220, 40}, {80, 52}, ">", {});
  pauseButton.Keep(pauseButton.onClick.Subscribe([&] {
    pause.PauseButton();
    Toggle(pauseButton, resumeButton);
  }));
  resumeButton.Keep(resumeButton.onClick.Subscribe([&] {
    pause.Unpause();
    Toggle(resumeButton, pauseButton);
  }));
  resumeButton.gameObject().SetActive(false);
  pause.pauseButton = &pauseButton;
  pause.resumeButton = &resumeButton;

  scene_parts::AddSoundSwitch(e, &menu, {1130, 40});

  GameObject& entry = e.CreateObject("NameEntry", &menu);
  auto& name = entry.AddComponent<PlayerName>();
  name.playerName = &greeting;
  Panel& namePanel = Box(e, "NamePanel", &entry, {640, 360}, {520, 260}, {0.12f, 0.14f, 0.26f, 0.97f});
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
  scene_parts::AddCatalogue(engine);
  scene_parts::AddSound(engine);
  AddCamera(engine);
  auto& controller = engine.CreateObject("GameController").AddComponent<GameController>();
  GameObject& table = BuildTable(engine, controller);
  BuildMenu(engine, table);
}

}  // namespace qf
