/*
 * Ties the menu's button, message and music to the advert's notifications: a loaded advert enables
 * the button, opening mutes the music and closing restores it.
 */
#include "profile/ad_initializator.h"

#include "profile/advert_reward.h"

namespace qf {

void AdInitializator::Start() {
  musicController = FindMusicSource(engine());
  if (adButton) adButton->interactable = false;
  engine().adverts().Initialize([] {});
}

void AdInitializator::OnAdLoaded() {
  if (adButton) adButton->interactable = true;
}

void AdInitializator::OnAdFailedToLoad() {
  if (adButton) adButton->interactable = false;
  if (adLog) adLog->SetText("Come back tomorrow for more coins.");
}

void AdInitializator::OnAdOpening() { musicSilence.Begin(musicController); }

void AdInitializator::OnAdFailedToShow() {
  if (adButton) adButton->interactable = true;
  if (adLog) adLog->SetText("Something went wrong, come back later.");
}

void AdInitializator::OnUserEarnedReward() {
  const int balance = PayReward(engine());
  if (coinsText) coinsText->SetText(std::to_string(balance));
}

void AdInitializator::OnAdClosed() {
  // An advert closed without a reward ends here too, so neither the message nor the disabled
  // button tells whether coins were paid; that happens in OnUserEarnedReward.
  if (adButton) adButton->interactable = false;
  if (adLog) adLog->SetText("Come back later for more coins.");
  musicSilence.End(musicController);
}

}  // namespace qf
