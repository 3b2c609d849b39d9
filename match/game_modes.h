#pragma once
// The game's modes, one row each: the key that names a mode (and keeps its
// star), the button that picks it, what a player reads about it, its rounds
// and who plays it. A new mode is a row here, plus a controller of its own
// when it plays differently from the ones below.
#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace qf {

// Who plays a mode, and where.
enum class ModePlay {
  kRounds,     // GameController on the menu's own table: a match of `rounds` rounds
  kPractice,   // GameController on the menu's own table: a card after every pick, no end
  kChallenge,  // PracticeController, in the mode's own scene
  kDuel,       // GameControllerPVP, in the mode's own scene
};

struct GameMode {
  const char* key;     // the mode key; for a mode that keeps a star, the stored key of the star
  const char* button;  // the object name of the button that picks it
  const char* label;   // that button's text
  int rounds;          // the rounds of a match; 0 for a mode without an end
  ModePlay play;
  const char* scene;  // the scene it is played in; empty: the menu's own table
  bool onModePanel;   // picked on the menu's mode panel, in the order of the rows
  // What the game's adverts say about it (no headline: no advert of its own;
  // assembly/house_advert_creatives.h gives each advertised mode its picture),
  // and what its own screen says before it starts.
  const char* headline;
  const char* pitch;
  const char* rules;

  constexpr bool HasSceneOfItsOwn() const { return *scene != '\0'; }
};

inline constexpr const char* kPracticeMode = "Practice";
inline constexpr const char* kDuelMode = "PVP";
inline constexpr const char* kChallengeMode = "challenge";

inline constexpr std::array kGameModes{
    GameMode{"15rounds", "Rounds15", "15 rounds", 15, ModePlay::kRounds, "", true, "15, 30 or 50 rounds",
             "Beat three quick opponents and earn the mode's star", ""},
    GameMode{"30rounds", "Rounds30", "30 rounds", 30, ModePlay::kRounds, "", true, "", "", ""},
    GameMode{"50rounds", "Rounds50", "50 rounds", 50, ModePlay::kRounds, "", true, "", "", ""},
    GameMode{kDuelMode, "Duel", "Online duel", 10, ModePlay::kDuel, "Multiplayer", true, "Online duel",
             "Ten rounds against a real player", ""},
    GameMode{kPracticeMode, "Practice", "Practice", 0, ModePlay::kPractice, "", true, "Practice",
             "No clock, no rivals: the answer after every pick", ""},
    GameMode{kChallengeMode, "OpenChallenge", "Challenge", 10, ModePlay::kChallenge, "Challenge", false,
             "The challenge", "Ten rounds, one star of its own",
             "Ten rounds against three opponents. Take more than six for the star."},
};

// Where a mode key is in the table; kGameModes.size() for a key of no mode. Keys compare exactly.
constexpr std::size_t ModeIndex(std::string_view key) {
  for (std::size_t i = 0; i < kGameModes.size(); ++i)
    if (key == kGameModes[i].key) return i;
  return kGameModes.size();
}
static_assert(
    [] {
      for (std::size_t i = 0; i < kGameModes.size(); ++i)
        if (ModeIndex(kGameModes[i].key) != i) return false;
      return true;
    }(),
    "a mode key names one mode");

// The row of a mode key; none for a key of no mode.
constexpr const GameMode* FindMode(std::string_view key) {
  const std::size_t i = ModeIndex(key);
  return i < kGameModes.size() ? &kGameModes[i] : nullptr;
}

// A mode the code names itself: a key that is not in the table does not build.
consteval const GameMode& ModeOf(std::string_view key) {
  const std::size_t i = ModeIndex(key);
  if (i == kGameModes.size()) throw "no such mode";
  return kGameModes[i];
}

// The mode of the mode panel's button at `index` (0 for the first); none past the last.
constexpr const GameMode* PanelMode(int index) {
  for (const GameMode& mode : kGameModes)
    if (mode.onModePanel && index-- == 0) return &mode;
  return nullptr;
}
static_assert(std::any_of(kGameModes.begin(), kGameModes.end(), [](const GameMode& m) { return m.onModePanel; }),
              "the menu starts on the panel's first mode");

}  // namespace qf
