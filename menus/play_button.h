#pragma once
// The play button of the mode panel: starts the chosen mode. A rounds or
// practice match runs on the offline table in this scene; a mode with a scene
// of its own (the duel) loads it.
#include <string>

#include "platform/object.h"

namespace qf {

class GameController;
class MusicController;

class PlayButton : public Component {
 public:
  int roundsCount = 15;
  std::string modeKey;                         // the scene gives the first one, SetRounds the later ones
  GameObject* theGame = nullptr;               // the offline table, hidden until a match starts
  GameObject* difficultyPanel = nullptr;       // the mode panel
  GameController* gameController = nullptr;    // found at set-up
  MusicController* musicController = nullptr;  // found at set-up
  GameObject* cameraTransform = nullptr;       // the main camera's object, found at set-up

  void Awake() override;
  void StartGameWithThisDifficulty();
};

}  // namespace qf
