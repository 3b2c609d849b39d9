#pragma once
// The advert service's object for a scene: loads a rewarded advert when the
// scene starts, shows it on request, and passes on the advert's six
// notifications, to which the scene binds its handlers.
#include <memory>
#include <string>

#include "platform/advert.h"
#include "platform/object.h"

namespace qf {

class RewardedAdObject : public Component {
 public:
  std::string adUnitId;  // the scene's

  Event<> OnAdLoaded;
  Event<> OnAdFailedToLoad;
  Event<> OnAdOpening;
  Event<> OnAdFailedToShow;
  Event<> OnUserEarnedReward;
  Event<> OnAdClosed;

  void Start() override;
  // Without a loaded advert the service answers OnAdFailedToShow.
  void ShowRewardedAd();

 private:
  std::unique_ptr<RewardedAd> ad_;
};

}  // namespace qf
