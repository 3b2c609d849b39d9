/*
 * Requests a rewarded advert when the scene starts and shows it on the player's press if it has
 * loaded by then. Music is muted just before showing and comes back on reward, close or failure to
 * show, whichever is first. The reward handler also pays the coins and disables the button.
 */
#include "profile/initialize_ad.h"

#include "profile/advert_reward.h"

namespace qf {

void InitializeAd::Start() {
  musicController = FindMusicSource(engine());
  engine().adverts().Initialize([] {});
  RequestBonusAd();
}

void InitializeAd::RequestBonusAd() {
  if (rewardedAd) return;  // one advert per load of the scene
  rewardedAd = engine().adverts().CreateRewardedAd(adID);
  // The listeners are attached before LoadAd, so no notification can come ahead of them.
  Listen(rewardedAd->OnUserEarnedReward, [this](const AdReward& reward) { HandleUserEarnedReward(reward); });
  Listen(rewardedAd->OnAdClosed, [this] { HandleAdClosed(); });
  Listen(rewardedAd->OnAdFailedToShow, [this] { HandleAdFailedToShow(); });
  rewardedAd->LoadAd(AdRequest{});
}

void InitializeAd::UserChoseToWatchAd() {
  if (rewardedAd && rewardedAd->IsLoaded()) {
    musicSilence.Begin(musicController);  // first: a show that fails at once brings it back
    rewardedAd->Show();
    return;
  }
  SetButton(false);
  if (logAd) logAd->SetText("Something was wrong, try later");
}

void InitializeAd::HandleUserEarnedReward(const AdReward&) { EarnedReward(); }

void InitializeAd::HandleAdClosed() { musicSilence.End(musicController); }

void InitializeAd::HandleAdFailedToShow() { musicSilence.End(musicController); }

void InitializeAd::EarnedReward() {
  // Closing calls End as well; whichever comes second finds no saved level and changes nothing.
  musicSilence.End(musicController);
  const int balance = PayReward(engine());
  SetButton(false);
  if (logAd) logAd->SetText("Come Back Later for more coins");
  if (coinsText) coinsText->SetText(std::to_string(balance));
}

void InitializeAd::SetButton(bool on) {
  if (auto* button = GetComponent<Button>()) button->interactable = on;
}

}  // namespace qf
