#pragma once
// The rewarded-advert service as game code sees it: initialise, make an advert
// for a unit identifier, load it, ask whether it is loaded, show it. Every
// notification arrives on the main loop, inside the service's Poll, never
// inside the call that caused it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/event.h"

namespace qf {

class Engine;
class GameObject;

struct AdReward {
  std::string type;
  double amount = 0;
};

// A request with no options: what a default request builder gives.
struct AdRequest {};

class RewardedAd {
 public:
  virtual ~RewardedAd() = default;
  virtual void LoadAd(const AdRequest& request) = 0;
  virtual bool IsLoaded() const = 0;
  // Shows the loaded advert; without one, OnAdFailedToShow follows.
  virtual void Show() = 0;

  Event<> OnAdLoaded;
  Event<> OnAdFailedToLoad;
  Event<> OnAdOpening;
  Event<> OnAdFailedToShow;
  Event<const AdReward&> OnUserEarnedReward;
  Event<> OnAdClosed;
};

class AdvertService {
 public:
  virtual ~AdvertService() = default;
  virtual void Initialize(std::function<void()> onInitialized) = 0;
  virtual std::unique_ptr<RewardedAd> CreateRewardedAd(std::string adUnitId) = 0;
  // Once a frame, on the main loop: delivers what has happened since.
  virtual void Poll(Engine& engine) = 0;
  // The objects the service makes once an advert shows (its panel), built
  // hidden in `engine` so that their names can be listed; none by default.
  virtual GameObject* BuildLaterObjects(Engine& /*engine*/) { return nullptr; }
};

// The service where none is set up: initialises, but never fills an advert.
// Its failures arrive in Poll, as a real service's would.
class NoAdverts final : public AdvertService {
 public:
  void Initialize(std::function<void()> onInitialized) override;
  std::unique_ptr<RewardedAd> CreateRewardedAd(std::string adUnitId) override;
  void Poll(Engine& engine) override;

 private:
  class Ad;
  std::vector<std::function<void()>> due_;
};

}  // namespace qf
