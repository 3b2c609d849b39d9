#pragma once
// The menu's advert: initialises the advert service and answers the
// notifications of the scene's advert object, which loads and shows for it.
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "profile/advert_reward.h"

namespace qf {

class AdInitializator : public Component {
 public:
  Text* adLog = nullptr;
  Text* coinsText = nullptr;
  Button* adButton = nullptr;
  AudioSource* musicController = nullptr;  // the music player's source, found at the first frame
  MusicSilence musicSilence;               // its level before the advert

  void Start() override;
  void OnAdLoaded();
  void OnAdFailedToLoad();
  void OnAdOpening();
  void OnAdFailedToShow();
  void OnUserEarnedReward();
  void OnAdClosed();
};

}  // namespace qf
