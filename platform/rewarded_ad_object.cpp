/*
 * Creates a rewarded advert when the component starts, relays its notifications as the component's
 * own events and loads it.
 */
#include "platform/rewarded_ad_object.h"

#include "platform/engine.h"

namespace qf {

void RewardedAdObject::Start() {
  ad_ = engine().adverts().CreateRewardedAd(adUnitId);
  Listen(ad_->OnAdLoaded, [this] { OnAdLoaded.Raise(); });
  Listen(ad_->OnAdFailedToLoad, [this] { OnAdFailedToLoad.Raise(); });
  Listen(ad_->OnAdOpening, [this] { OnAdOpening.Raise(); });
  Listen(ad_->OnAdFailedToShow, [this] { OnAdFailedToShow.Raise(); });
  Listen(ad_->OnUserEarnedReward, [this](const AdReward&) { OnUserEarnedReward.Raise(); });
  Listen(ad_->OnAdClosed, [this] { OnAdClosed.Raise(); });
  // Loading begins after the subscriptions, so a notification raised within this call still gets
  // through.
  ad_->LoadAd(AdRequest{});
}

void RewardedAdObject::ShowRewardedAd() {
  // Before Start there is no advert, and the request is dropped without an event.
  if (ad_) ad_->Show();
}

}  // namespace qf
