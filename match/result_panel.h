#pragma once
// The end of an offline match, shown as a panel of its own over the table: who
// won (their avatar and emoji), the final scores best first, the star when
// this match earned it, and (laid out by the scene) the coins earned and the
// way home. The pause button goes while it shows: nothing is left to pause.
#include <array>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

namespace qf {

struct MatchResult {
  struct Score {
    std::string name;
    int points = 0;
  };
  std::string title;                     // as the screen text gives it
  bool someoneWon = false;               // false on a tie
  std::array<Sprite, 4> winnerAvatar{};  // body, face, hair, kit
  Sprite winnerEmoji{};
  std::vector<Score> scores;  // in seat order, the player last
  bool starEarned = false;
};

class ResultPanel : public Component {
 public:
  GameObject* panel = nullptr;  // hidden until the match ends
  Text* title = nullptr;
  GameObject* winner = nullptr;    // holds the avatar's images, shown when someone won
  std::array<Image*, 4> avatar{};  // body, face, hair, kit
  Image* emoji = nullptr;
  std::vector<Text*> names;  // the score lines, best first
  std::vector<Text*> points;
  GameObject* star = nullptr;
  GameObject* pauseButton = nullptr;
  GameObject* screenText = nullptr;  // the panel's title says it now

  void Show(const MatchResult& result);
};

}  // namespace qf
