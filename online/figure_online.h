#pragma once
// One figure of the duel table: what a tap hits, named as on the card.
#include <string>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/network.h"

namespace qf {

class GameControllerPVP;

class FigureOnline : public Component {
 public:
  GameControllerPVP* gameControllerPVP = nullptr;
  std::string correctAnimName;         // nothing reads it
  AudioSource* audioSource = nullptr;  // nothing reads it
  std::string figureName;              // the object's own name
  bool alreadyPick = false;

  void Awake() override;
  void PlayerAnswer();
  void OnNewCard(GameControllerPVP& sender);
};

}  // namespace qf
