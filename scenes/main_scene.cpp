#include "scenes/main_scene.h"

#include <vector>

#include "content/art.h"
#include "match/game_controller.h"
#include "match/game_modes.h"
#include "menus/initial_logo.h"
#include "menus/play_button.h"
#include "menus/rounds_controller.h"
#include "menus/skull_rotation.h"
#include "platform/arrangement.h"
#include "platform/rewarded_ad_object.h"
#include "profile/ad_initializator.h"
#include "profile/avatar_controller.h"
#include "profile/coins_label.h"
#include "profile/player_name.h"
#include "scenes/avatar_scene.h"
#include "scenes/challenge_scene.h"
#include "scenes/offline_table.h"
#include "scenes/scene_parts.h"
#include "scenes/shop_scene.h"
#include "scenes/widgets.h"

namespace qf {

// Object names, kept stable for scripts and the trace:
//   menu     buttons "Rounds15" "Rounds30" "Rounds50" "Duel" "Practice" (the mode panel's rows of
//            match/game_modes.h, mode indices 0 to 4), "Play",
//            "SoundOff" "SoundOn", "NameConfirm"; input field "NameField";
//            labels "Title", "Greeting"; objects "ModePanel" (holds what only the menu shows),
//            "Star" (the panel's first child), "ModeMark" (around the chosen mode's button),
//            "NamePanel" (under the mode panel: the whole screen, with "NameCard" on it), "Logo",
//            "Decoration"
//   profile  under the mode panel: buttons "OpenAvatar" "OpenShop" "OpenChallenge" (load "Avatar",
//            "Shop", "Challenge"), "MenuWatchAd"; labels "MenuCoins", "MenuAdMessage";
//            "MenuAvatar" (the player's own avatar), "RandomAvatar" (the decoration avatar);
//            "MenuAdvert" (the scene's advert object)
//   table    "TheGame" (hidden until a match starts), "Board" with slots "Slot1".."Slot5" whose first
//            children are the figures, named by figure name ("Whale" "Fox" "Duck" "Crow" "Plum");
//            seats "IA1" "IA2" "IA3" (children: "IA<n>Name", "IA<n>Points", "IA<n>Avatar",
//            "IA<n>Emoji") and "Player" ("PlayerNickname", "PlayerEmoji", "PlayerPoints");
//            labels "ScreenText", "CoinsEarnedText" (first child of "CoinsEarned"); button "Home";
//            button "Pause", and "PausePanel" (shown while paused: the whole screen, with
//            "PauseCard" on it) with buttons "Resume" and "PauseHome" (back to the menu, as "Home")
//   other    "Main Camera", "Music", "Effects", "Catalogue", "GameController"; card copies
//            "Card1", "Card2", ... in the order of the deals

namespace {

using namespace widgets;

constexpr Vec3 kCameraAtMenu{0, 5.6f, -4.8f};
constexpr Vec2 kSoundSwitchAt{1130, 40};

using scene_parts::kPanel;

constexpr Color kModeMark{1.0f, 0.78f, 0.25f, 1};
constexpr int kNameLayer = 50;                              // over the whole menu
constexpr Color kNameBackdrop{0.03f, 0.04f, 0.09f, 0.94f};  // the menu dimmed nearly out of sight
constexpr Color kNameCard{0.12f, 0.14f, 0.26f, 1};

// Where the menu stands on each canvas. Upright the mode panel, with the title
// and the name prompt over it, comes first and the two corners side by side
// beneath it. Each corner's parts sit under the mode panel and move with it
// too: a corner's step is what is left of its own move.
constexpr Vec2 kModePanelAt{640, 430}, kUprightModePanelAt{360, 475};
struct Corner {
  Vec2 sideways, upright;  // its card's centre
  std::initializer_list<const char*> parts;
};
const Corner kCorners[] = {
    {{215, 430}, {190, 995}, {"ProfileCard", "MenuAvatar", "OpenAvatar", "OpenShop"}},
    {{1065, 430},
     {530, 995},
     {"RewardCard", ModeOf(kChallengeMode).button, "MenuCoinIcon", "MenuCoins", "MenuWatchAd", "MenuAdMessage",
      "RandomAvatar"}},
};
constexpr float kAdMessageSize = 16, kUprightAdMessageSize = 24;

// ---- services ---------------------------------------------------------------

void AddCamera(Engine& e) {
  GameObject& camera = AddTableCamera(e, kCameraAtMenu);
  // The play button's move from the menu view down to the table.
  auto& move = camera.AddComponent<Animation>();
  AnimationClip toTable;
  toTable.name = "ToTable";
  toTable.length = 1.0f;
  toTable.position = {{0, kCameraAtMenu}, {1.0f, kCameraAtTable}};
  move.clips = {toTable};
  move.defaultClip = "ToTable";
}

// ---- the menu ---------------------------------------------------------------

// The player's own corner of the menu: the way to the avatar screen, the shop
// and the challenge, the balance and the rewarded advert.
void AddProfileCorner(Engine& e, GameObject& menu, GameObject& modes) {
  Box(e, "ProfileCard", &modes, kCorners[0].sideways, {300, 470}, kPanel);
  // The player's own avatar, as chosen on the avatar screen.
  scene_parts::AddAvatarView<AvatarController>(e, "MenuAvatar", &modes, {215, 330}, {200, 200});
  scene_parts::SceneButton(e, "OpenAvatar", &modes, {215, 520}, {240, 52}, "Avatar", kAvatarSceneName);
  scene_parts::SceneButton(e, "OpenShop", &modes, {215, 585}, {240, 52}, "Emoji shop", kShopSceneName);

  Box(e, "RewardCard", &modes, kCorners[1].sideways, {300, 470}, kPanel);
  constexpr const GameMode& challenge = ModeOf(kChallengeMode);
  scene_parts::SceneButton(e, challenge.button, &modes, {1065, 260}, {240, 52}, challenge.label, challenge.scene);
  Picture(e, "MenuCoinIcon", &modes, {1010, 380}, {44, 44}, art::Of(art::kCoin));
  Text& coins = Label(e, "MenuCoins", &modes, {1090, 380}, {120, 50}, {}, 36);
  coins.gameObject().AddComponent<CoinsLabel>();
  Button& watch = Press(e, "MenuWatchAd", &modes, {1065, 460}, {260, 56}, "Watch an advert: +5", {});
  Text& message = Label(e, "MenuAdMessage", &modes, {1065, 530}, {270, 60}, {}, kAdMessageSize);
  message.wrap = true;
  // A passer-by in a random outfit: the decoration, on the other side from the player's own.
  scene_parts::AddRandomAvatar(e, "RandomAvatar", &modes, {1065, 612}, {90, 90});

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

// The upright places of the menu, its name prompt and the launch logo.
void ArrangeMenu(Engine& e, GameObject& menu, GameObject& modes, Panel& namePanel, Image& logo) {
  auto& arrangement = menu.AddComponent<Arrangement>();
  arrangement.Move(modes, kModePanelAt, kUprightModePanelAt);
  const Vec2 modesStep = kUprightModePanelAt - kModePanelAt;
  for (const Corner& corner : kCorners)
    for (const char* part : corner.parts)
      arrangement.Move(*e.FindObject(part, true), corner.sideways + modesStep, corner.upright);
  arrangement.Letter(*e.FindObject("MenuAdMessage", true)->GetComponent<Text>(), kAdMessageSize, kUprightAdMessageSize);
  arrangement.Place(namePanel, {Engine::kSidewaysCanvas * 0.5f, Engine::kSidewaysCanvas},
                    {Engine::kUprightCanvas * 0.5f, Engine::kUprightCanvas});
  const Vec2 uprightLogo{Engine::kUprightCanvas.x, Engine::kUprightCanvas.x * logo.size.y / logo.size.x};
  arrangement.Place(logo, {logo.center, logo.size}, {Engine::kUprightCanvas * 0.5f, uprightLogo});
}

void BuildMenu(Engine& e, const OfflineTable& table) {
  GameObject& menu = e.CreateObject("Menu");
  // What belongs to the menu alone sits under the mode panel, which the play
  // button hides; its first child is the star.
  Panel& panel = Box(e, "ModePanel", &menu, kModePanelAt, {420, 470}, kPanel);
  GameObject& modes = panel.gameObject();
  Picture(e, "Star", &modes, {800, 240}, {64, 64}, art::Of(art::kStar)).gameObject().SetActive(false);
  Label(e, "Title", &modes, {640, 70}, {600, 80}, "Quick Five", 64).bold = true;
  Text& greeting = Label(e, "Greeting", &modes, {640, 140}, {600, 44}, {}, 30);
  auto& selector = modes.AddComponent<RoundsController>();
  // Beneath the buttons: a lit edge around the chosen one.
  Panel& mark = Box(e, "ModeMark", &modes, {640, 250}, {314, 66}, kModeMark);
  mark.cornerRadius = 22;
  selector.modeMark = &mark;
  for (int i = 0; const GameMode* mode = PanelMode(i); ++i)
    selector.modeButtons.push_back(&Press(e, mode->button, &modes, {640, 250.0f + 62.0f * static_cast<float>(i)},
                                          {300, 52}, mode->label, [&selector, i] { selector.SetRounds(i); }));
  GameObject& play = e.CreateObject("Play", &modes);
  auto& start = play.AddComponent<PlayButton>();
  start.modeKey = PanelMode(0)->key;
  start.roundsCount = PanelMode(0)->rounds;
  start.theGame = table.root;
  start.difficultyPanel = &modes;
  auto& playButton = play.AddComponent<Button>();
  playButton.label = "Play";
  playButton.center = {640, 600};
  playButton.size = {240, 64};
  playButton.color = {0.95f, 0.55f, 0.15f, 1};
  playButton.Keep(playButton.onClick.Subscribe([&start] { start.StartGameWithThisDifficulty(); }));

  AddProfileCorner(e, menu, modes);

  // Over the match too.
  scene_parts::AddSoundSwitch(e, &menu, kSoundSwitchAt);
  scene_parts::ArrangeSoundSwitch(e, *table.arrangement, kSoundSwitchAt, kUprightSoundSwitchAt);

  // A panel of the menu: it goes with the menu when a match starts. It covers
  // the whole screen and takes every press until a name is confirmed.
  GameObject& entry = e.CreateObject("NameEntry", &modes);
  auto& name = entry.AddComponent<PlayerName>();
  name.playerName = &greeting;
  Panel& namePanel = Box(e, "NamePanel", &entry, {640, 360}, Engine::kSidewaysCanvas, kNameBackdrop);
  namePanel.cornerRadius = 0;
  namePanel.blocksPresses = true;
  namePanel.layer = kNameLayer;
  name.namePanel = &namePanel.gameObject();
  Panel& card = Box(e, "NameCard", name.namePanel, {640, 360}, {520, 260}, kNameCard);
  card.layer = kNameLayer;
  Text& prompt = Label(e, "NamePrompt", name.namePanel, {640, 280}, {460, 44}, "What is your name?", 30);
  prompt.layer = kNameLayer;
  name.namePrompt = &prompt;
  GameObject& field = e.CreateObject("NameField", name.namePanel);
  auto& input = field.AddComponent<InputField>();
  input.center = {640, 350};
  input.size = {300, 56};
  input.placeholder = "7 letters";
  input.layer = kNameLayer;
  name.nameInputField = &input;
  Press(e, "NameConfirm", name.namePanel, {640, 430}, {200, 56}, "OK", [&name] { name.SetPlayerName(); }).layer =
      kNameLayer;
  name.namePanel->SetActive(false);

  GameObject& decoration = e.CreateObject("Decoration", &modes);
  decoration.SetLocalPosition({-5.0f, 1.0f, 2.4f});
  auto& look = decoration.AddComponent<SpriteRenderer>();
  look.SetSprite(art::Of(art::kDecoration));
  look.size = {1.2f, 1.2f};
  decoration.AddComponent<SkullRotation>();

  GameObject& logo = e.CreateObject("InitialLogo");
  logo.AddComponent<InitialLogo>();
  Image& splash = Picture(e, "Logo", &logo, {640, 360}, {1280, 720}, art::Of(art::kLogo));
  splash.layer = 100;  // over everything while it shows
  splash.gameObject().SetActive(false);

  ArrangeMenu(e, menu, modes, namePanel, splash);
}

}  // namespace

void BuildMainScene(Engine& engine) {
  scene_parts::AddCatalogue(engine);
  scene_parts::AddSound(engine);
  AddCamera(engine);
  auto& controller = engine.CreateObject("GameController").AddComponent<GameController>();
  const OfflineTable table = BuildOfflineTable(engine, [&controller] { controller.ResetGame(); });
  WireTable(controller, table);
  BuildMenu(engine, table);
}

}  // namespace qf
