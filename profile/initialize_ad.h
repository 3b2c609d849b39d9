#pragma once
// The shop's advert button: requests one rewarded advert per visit, shows it
// when pressed, and pays 5 coins for it.
#include <memory>
#include <string>

#include "platform/advert.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "profile/advert_reward.h"

namespace qf {

class InitializeAd : public Component {
 public:
  std::string adID;                        // the advert unit, the scene's
  std::unique_ptr<RewardedAd> rewardedAd;  // requested at the first frame, held until the scene ends
  Text* logAd = nullptr;
  Text* coinsText = nullptr;
  AudioSource* musicController = nullptr;  // the music player's source, found at the first frame
  MusicSilence musicSilence;               // its level before the advert

  void Start() override;
  void RequestBonusAd();
  void UserChoseToWatchAd();
  void HandleUserEarnedReward(const AdReward& reward);
  void HandleAdClosed();
  // The music was silenced for the advert that did not show: it comes back.
  void HandleAdFailedToShow();
  void EarnedReward();

 private:
  void SetButton(bool on);
};

}  // namespace qf
