#include "platform/advert.h"

#include <utility>

namespace qf {

class NoAdverts::Ad final : public RewardedAd {
 public:
  explicit Ad(NoAdverts& service) : service_(service), alive_(std::make_shared<bool>()) {}
  void LoadAd(const AdRequest&) override { Later(&Ad::OnAdFailedToLoad); }
  bool IsLoaded() const override { return false; }
  void Show() override { Later(&Ad::OnAdFailedToShow); }

 private:
  void Later(Event<> Ad::*note) {
    service_.due_.push_back([this, note, alive = std::weak_ptr<bool>(alive_)] {
      if (alive.lock()) (this->*note).Raise();
    });
  }
  NoAdverts& service_;
  std::shared_ptr<bool> alive_;  // gone with the advert: one that went before its note is not called back
};

void NoAdverts::Initialize(std::function<void()> onInitialized) {
  if (onInitialized) due_.push_back(std::move(onInitialized));
}

std::unique_ptr<RewardedAd> NoAdverts::CreateRewardedAd(std::string) { return std::make_unique<Ad>(*this); }

void NoAdverts::Poll(Engine&) {
  // What the notes cause waits for the next Poll.
  for (auto& note : std::exchange(due_, {})) note();
}

}  // namespace qf
