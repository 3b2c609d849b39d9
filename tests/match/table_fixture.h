/*
 * Builds a small scene in code, runs it with a fixed frame length and reads back what happened
 * from the JSON trace the engine writes. A test makes a Table, whose constructor opens the trace
 * and then loads the scene, starts a match or practice, and advances time by frames, seconds or
 * taps. Each tap costs one frame, so it counts in any sum of frames. The query methods filter the
 * trace by kind, object, name and first frame, while the public pointers give direct access to the
 * live objects. Those pointers belong to the loaded scene, and Build sets them again when the
 * scene is reloaded.
 */
#pragma once
// A minimal offline table that the match's tests drive frame by frame: the
// controller, a board of five named figures with colliders, a camera over the
// board, the card template, three opponent seats, the player's seat, the sound
// effects, the music and the image catalogue.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "match/card.h"
#include "match/figure.h"
#include "match/figure_info.h"
#include "match/figures.h"
#include "match/game_controller.h"
#include "match/ia.h"
#include "match/ia_random_avatar.h"
#include "match/player_control.h"
#include "match/random_card.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/json/json_trace_format.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "profile/resource_storage.h"
#include "sound/fx_controller.h"
#include "sound/music_controller.h"
#include "support/trace_lines.h"

namespace qf::test {

using Json = nlohmann::json;

// The tests' frame numbers rest on this length, for example 150 frames for 2.5 s. Step and
// StepToNextDeal use the factor 60 on their own, so a change here has to be made there as well.
inline constexpr double kFrame = 1.0 / 60;
// The index ties a name to its colour below and to its image in FigureInfos. The names also become
// the names of the board's objects, which is how the controller's answer leads to the figure to
// tap.
inline const std::array<std::string, 5> kFigureNames = {"Circle", "Square", "Triangle", "Star", "Heart"};
inline const std::array<Color, 5> kFigureColors = {Color{0.90f, 0.60f, 0.00f, 1}, Color{0.35f, 0.70f, 0.90f, 1},
                                                   Color{0.00f, 0.60f, 0.50f, 1}, Color{0.95f, 0.90f, 0.25f, 1},
                                                   Color{0.80f, 0.40f, 0.70f, 1}};
inline const Vec3 kCardPosition{0, 0.05f, -1.6f};

// Tests fill this by field name, for example `{.seed = 2, .emojiCount = 1}`, and C++ wants such
// fields in the order of their declaration.
struct TableOptions {
  std::uint64_t seed = 1;
  bool opponents = true;  // false: the seats are hidden, so only the player answers
  int emojiCount = 75;
  // One list for each seat. "Bruno" is in two of them, so a name alone does not always tell which
  // seat won.
  std::array<std::vector<std::string>, 3> names = {
      std::vector<std::string>{"Ava", "Bruno"}, {"Chen"}, {"Dara", "Emil", "Bruno"}};
};

inline std::vector<FigureInfo> FigureInfos() {
  std::vector<FigureInfo> infos;
  for (int i = 0; i < 5; ++i)
    infos.push_back(
        {kFigureNames[static_cast<std::size_t>(i)], kFigureColors[static_cast<std::size_t>(i)], Sprite{"figures", i}});
  return infos;
}

// Lets the seed be set within an expression, since the engine takes its services in the
// constructor's initialiser list.
inline EngineServices Services(std::uint64_t seed) {
  EngineServices services;
  services.seed = seed;
  return services;
}

class Table {
 public:
  // Members are initialised in the order of their declaration, so `options_` has to stay declared
  // ahead of `engine`, which reads the seed from it. The scene function keeps `this`, so a Table
  // must stay at its address for as long as the engine may load the scene.
  explicit Table(TableOptions options = {}) : options_(std::move(options)), engine{Services(options_.seed)} {
    // Opened before the scene loads, so that the load itself leaves a line. The reset test counts
    // on finding two scene lines.
    OpenJsonTrace(engine.trace(), &out);
    // Must be set before the load, because Build hands it to the controller.
    cardTemplate = [](Engine& e) -> GameObject& { return BuildCard(e); };
    engine.RegisterScene("Table", [this](Engine& e) { Build(e); });
    engine.LoadSceneNow("Table");
  }

  // ---- driving ----
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.Frame(kFrame);
  }
  // Rounds to the nearest frame, as a product just below a whole number would lose a frame if it
  // were cut off. 2.5 s become 150 frames.
  void Step(double seconds) { Frames(static_cast<int>(std::lround(seconds * 60))); }

  // As the menu does: show the table, set the mode, start.
  void StartMatch(int rounds, const std::string& key = "15rounds") {
    // The table has to be shown and the rounds and key set before StartTheGame. The key names the
    // entry a star is stored under and does not follow the rounds: StartMatch(50) still uses
    // "15rounds" unless told otherwise.
    game->SetActive(true);
    controller->roundsToPlay = rounds;
    controller->keyMode = key;
    controller->StartTheGame();
  }
  void StartPractice() {
    game->SetActive(true);
    controller->keyMode = "Practice";
    controller->StartPractice();
  }

  GameObject* FigureObject(const std::string& name) const { return engine.FindObject(name); }
  Figure* FigureNamed(const std::string& name) const {
    GameObject* o = FigureObject(name);
    return o ? o->GetComponent<Figure>() : nullptr;
  }
  // A press where the figure's collider centre is drawn, then one frame.
  void TapFigure(const std::string& name) {
    // An ASSERT in here leaves only this function, so after a failed tap the calling test goes on,
    // without the tap's frame having run.
    GameObject* o = FigureObject(name);
    ASSERT_NE(o, nullptr) << name;
    auto* collider = o->GetComponent<Collider>();
    ASSERT_NE(collider, nullptr);
    // Taking the way through the camera exercises the same path as a real press, from a screen
    // point to the collider under it. Moving the camera or the board is fine as long as the
    // figures stay in view.
    auto screen = engine.mainCamera()->WorldToScreenPoint(collider->WorldCenter());
    ASSERT_TRUE(screen.has_value());
    engine.input().PressAt(*screen);
    engine.Frame(kFrame);
  }
  void TapAt(Vec2 screen) {
    engine.input().PressAt(screen);
    engine.Frame(kFrame);
  }
  std::string Answer() const { return controller->theAnswer; }
  std::string WrongFigure() const {
    // Picks the first name that differs, so it is "Circle" unless that is the answer, and then
    // "Square".
    for (const auto& n : kFigureNames)
      if (n != controller->theAnswer) return n;
    return {};
  }
  // Steps until the next card is dealt (the frame of its NewCard); false if none within the limit.
  bool StepToNextDeal(double limitSeconds = 10) {
    // Returns in the frame of the deal itself, so any Step that follows counts from there. The
    // default limit of 600 frames is two rounds of a match. In practice no card comes without a
    // pick, and the result is then false.
    const int dealt = controller->dealtCards();
    for (int i = 0; i < static_cast<int>(limitSeconds * 60); ++i) {
      engine.Frame(kFrame);
      if (controller->dealtCards() != dealt) return true;
    }
    return false;
  }

  // ---- the trace ----
  std::vector<Json> Lines(const std::string& kind) const { return test::TraceLines(out.str(), kind); }
  // The given frame is included. To leave out what has already happened, pass `frameCount() + 1`,
  // the number of the next frame to run.
  std::vector<Json> LinesSince(const std::string& kind, std::int64_t frame) const {
    std::vector<Json> lines;
    for (auto& j : Lines(kind))
      if (j["f"].get<std::int64_t>() >= frame) lines.push_back(j);
    return lines;
  }
  std::vector<std::string> Texts(const std::string& object, std::int64_t sinceFrame = 0) const {
    std::vector<std::string> texts;
    for (auto& j : LinesSince("text", sinceFrame))
      if (j["object"] == object) texts.push_back(j["text"]);
    return texts;
  }
  // Has an overload with a name further down: one argument gives all sounds, two give only those
  // with that name.
  std::vector<std::string> Sounds(std::int64_t sinceFrame = 0) const {
    std::vector<std::string> names;
    for (auto& j : LinesSince("sound", sinceFrame)) names.push_back(j["name"]);
    return names;
  }
  // The sounds of answers: what a tap makes heard (a new card's flip left out).
  std::vector<std::string> AnswerSounds(std::int64_t sinceFrame = 0) const {
    std::vector<std::string> names;
    for (auto& n : Sounds(sinceFrame))
      if (n != "FlipCard") names.push_back(n);
    return names;
  }
  std::vector<std::string> Sounds(std::int64_t sinceFrame, const std::string& name) const {
    std::vector<std::string> names;
    for (auto& n : Sounds(sinceFrame))
      if (n == name) names.push_back(n);
    return names;
  }
  std::vector<std::int64_t> EventFrames(const std::string& name, std::int64_t sinceFrame = 0) const {
    std::vector<std::int64_t> frames;
    for (auto& j : LinesSince("event", sinceFrame))
      if (j["name"] == name) frames.push_back(j["f"]);
    return frames;
  }
  int OpponentPoints() const {
    // Counts hidden seats as well; they simply have no points.
    int sum = 0;
    for (IA* ia : opponents) sum += ia->iaPoints;
    return sum;
  }

  TableOptions options_;
  std::ostringstream out;  // before the engine: the engine flushes its trace as it goes
  // Owns the scene's objects, which the pointers below refer to.
  Engine engine;
  Prefab cardTemplate;
  GameObject* game = nullptr;  // the table's root, hidden until a match starts
  GameController* controller = nullptr;
  Figures* board = nullptr;
  PlayerControl* player = nullptr;
  // Entry i here, in `seats` and in the controller's `theIAs` is the same seat.
  std::vector<IA*> opponents;
  std::vector<GameObject*> seats;
  ResourceStorage* storage = nullptr;
  Text* screenText = nullptr;
  GameObject* homeButton = nullptr;
  GameObject* coinsEarned = nullptr;

  static constexpr float kExitLength = 0.5f;  // the card's leaving clip

 private:
  // Runs anew for each card the controller creates, so nothing is shared between two cards. The
  // card has two holders, each with its own overlay that starts hidden. Both overlays bear the
  // same name, so only their parent tells them apart.
  static GameObject& BuildCard(Engine& e) {
    GameObject& root = e.CreateObject("Card");
    root.AddComponent<RandomCard>().theFigures = FigureInfos();
    auto& animator = root.AddComponent<Animator>();
    // The clip begins at the place where cards are laid, so the card does not jump when it starts
    // to leave, and slides along z from -1.6 to -8.
    AnimationClip exit{.name = "CardExit",
                       .length = kExitLength,
                       .loop = false,
                       .position = {{0, kCardPosition}, {kExitLength, Vec3{0, 0.05f, -8}}},
                       .euler = {},
                       .scale = {}};
    // The state is called "ExitCard" and the clip in it "CardExit". They are two different names
    // and easily mixed up.
    animator.states.push_back({"ExitCard", exit});
    for (int h = 0; h < 2; ++h) {
      GameObject& holder = e.CreateObject("Holder" + std::to_string(h), &root);
      holder.AddComponent<SpriteRenderer>().flat = true;
      GameObject& overlay = e.CreateObject("Figure1Overlay", &holder);
      overlay.AddComponent<SpriteRenderer>().flat = true;
      overlay.SetActive(false);
    }
    return root;
  }

  static Text& Label(Engine& e, const std::string& name, GameObject* parent = nullptr) {
    return e.CreateObject(name, parent).AddComponent<Text>();
  }

  // The clips have no position, rotation or scale keys, so playing one moves nothing. What counts
  // is the name in the trace's "anim" lines, by which tests tell a round win from the end of the
  // match.
  static Animation& EmojiClips(GameObject& o) {
    auto& a = o.AddComponent<Animation>();
    a.clips.push_back({.name = "EmojiRound", .length = 0.5f, .loop = false, .position = {}, .euler = {}, .scale = {}});
    a.clips.push_back({.name = "EmojiFinal", .length = 1.0f, .loop = false, .position = {}, .euler = {}, .scale = {}});
    return a;
  }

  void Build(Engine& e) {
    // Build runs again when the scene is reloaded. Without clearing, the lists would keep pointers
    // to the old scene's seats in front of the new ones.
    opponents.clear();
    seats.clear();
    GameObject& cam = e.CreateObject("Main Camera");
    cam.AddComponent<Camera>();
    cam.SetLocalPosition({0, 6, 0});
    cam.SetLocalRotation(Quat::Euler(90, 0, 0));  // looking straight down at the table

    GameObject& fx = e.CreateObject("FXController");
    fx.AddComponent<AudioSource>("fx");
    auto& fxc = fx.AddComponent<FXController>();
    // These are the names that tests look for in the "sound" lines.
    for (const char* n : {"FlipCard", "Correct", "Error"}) fxc.fxClips.push_back({n, 1.0f, AudioClip{n, nullptr}});

    GameObject& music = e.CreateObject("MusicController");
    music.AddComponent<AudioSource>("music");
    auto& mc = music.AddComponent<MusicController>();
    mc.introSong = {"Intro", "", 1, AudioClip{"intro", nullptr}};
    mc.defeatedSong = {"Defeat", "", 1, AudioClip{"defeat", nullptr}};
    mc.victorySong = {"Victory", "", 1, AudioClip{"victory", nullptr}};
    mc.backgroundSongs = {{"Background", "", 0.5f, AudioClip{"background", nullptr}}};

    GameObject& catalogue = e.CreateObject("ResourceStorage");
    storage = &catalogue.AddComponent<ResourceStorage>();
    // The number comes from the options, so a test can make the catalogue shorter or longer than
    // the range the opponents draw from.
    for (int i = 0; i < options_.emojiCount; ++i) storage->emojis.push_back({"emojis", i});
    for (int i = 0; i < 4; ++i) storage->body.push_back({"body", i});
    for (int i = 0; i < 5; ++i) storage->face.push_back({"face", i});
    for (int i = 0; i < 6; ++i) storage->hair.push_back({"hair", i});
    for (int i = 0; i < 3; ++i) storage->kit.push_back({"kit", i});

    GameObject& ctl = e.CreateObject("GameController");
    controller = &ctl.AddComponent<GameController>();
    controller->card = cardTemplate;
    controller->cardPosition = kCardPosition;
    screenText = &Label(e, "ScreenText");
    controller->screenText = screenText;
    controller->playerPointsText = &Label(e, "PlayerPointsText");
    homeButton = &e.CreateObject("HomeButton");
    homeButton->AddComponent<Button>().label = "Home";
    // Starts hidden, so finding it shown later proves that the end of the match did it. The same
    // goes for the coins below.
    homeButton->SetActive(false);
    coinsEarned = &e.CreateObject("CoinsEarned");
    // Must stay the first child, as the test of the match end reads the amount through
    // `GetChild(0)`.
    Label(e, "CoinsText", coinsEarned);
    coinsEarned->SetActive(false);
    controller->homeButton = homeButton;
    controller->coinsEarned = coinsEarned;

    // The board and all seats hang below this root, while the controller and the screen text stand
    // outside it and stay active when the table is hidden.
    game = &e.CreateObject("Game");
    GameObject& boardObject = e.CreateObject("Figures", game);
    board = &boardObject.AddComponent<Figures>();
    for (int i = 0; i < 5; ++i) {
      // For i = 3 the slot lies at (1, 0.03, 0.6), and its figure 0.1 above that. Neighbours are 1
      // apart in x and the colliders have a radius of 0.3, so a press at one centre cannot hit the
      // next figure.
      GameObject& slot = e.CreateObject("Slot" + std::to_string(i), &boardObject);
      // Two rows and a different height per slot, so a reshuffle that moved heights would show.
      slot.SetLocalPosition({-2.0f + static_cast<float>(i), 0.01f * static_cast<float>(i), i % 2 ? 0.6f : -0.2f});
      const std::string& name = kFigureNames[static_cast<std::size_t>(i)];
      GameObject& figureObject = e.CreateObject(name, &slot);
      figureObject.SetLocalPosition({0, 0.1f, 0});
      auto& clips = figureObject.AddComponent<Animation>();
      clips.clips.push_back(
          {.name = name + "Correct", .length = 0.4f, .loop = false, .position = {}, .euler = {}, .scale = {}});
      figureObject.AddComponent<SphereCollider>(0.3f);
      // Has to equal the name of the clip added above, by which the figure's animation is found.
      figureObject.AddComponent<Figure>().correctAnimName = name + "Correct";
    }

    for (std::size_t s = 0; s < 3; ++s) {
      GameObject& seat = e.CreateObject("IA" + std::to_string(s), game);
      auto& ia = seat.AddComponent<IA>();
      ia.iaNames = options_.names[s];
      // The order of creation fixes the child indices: name 0, points 1, avatar 2, emoji 3. Tests
      // and `IA::kEmojiChild` reach the children by index, so a new child belongs at the end.
      ia.iaNameText = &Label(e, "IAName" + std::to_string(s), &seat);
      ia.iaPointsText = &Label(e, "IAPoints" + std::to_string(s), &seat);
      GameObject& avatar = e.CreateObject("IAAvatar" + std::to_string(s), &seat);
      auto& dress = avatar.AddComponent<IARandomAvatar>();
      // Addresses of the avatar's four image pointers, in the same order as the names below, so
      // that one loop can create and assign them.
      Image** parts[] = {&dress.cbody, &dress.cface, &dress.chair, &dress.ckit};
      const char* partNames[] = {"Body", "Face", "Hair", "Kit"};
      for (int p = 0; p < 4; ++p)
        *parts[p] = &e.CreateObject("IA" + std::to_string(s) + partNames[p], &avatar).AddComponent<Image>();
      GameObject& emoji = e.CreateObject("IAEmoji" + std::to_string(s), &seat);
      emoji.AddComponent<Image>();
      EmojiClips(emoji);
      controller->theIAs.push_back(&seat);
      opponents.push_back(&ia);
      seats.push_back(&seat);
      // A hidden seat stays in all the lists, so indices keep their meaning, but it gives no
      // answers.
      if (!options_.opponents) seat.SetActive(false);
    }

    GameObject& seat = e.CreateObject("PlayerSeat", game);
    player = &seat.AddComponent<PlayerControl>();
    player->playerNickname = &Label(e, "PlayerNickname", &seat);
    // The match end test expects this name in the "anim" line when the player wins.
    GameObject& emoji = e.CreateObject("PlayerEmoji", &seat);
    player->emoji = &emoji.AddComponent<Image>();
    EmojiClips(emoji);

    // Comes after everything below the root has been built. StartMatch and StartPractice show it
    // again.
    game->SetActive(false);
  }
};

}  // namespace qf::test
