#pragma once
// The game's own advert provider: no network. A filled advert is loaded a set
// time after it is requested; shown, it is a full-screen panel "AdPanel" that
// counts down in real time (also while the game is paused), reports the
// reward when the countdown ends, and closes on its button "AdClose". Closed
// before the end, it pays nothing. Its fill decides which outcome each
// request gets, so every outcome can be seen.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/advert.h"
#include "platform/ui.h"

namespace qf {

enum class AdFill {
  Fill,      // loads, shows, pays
  NoFill,    // every load fails
  FailShow,  // loads, but showing fails
};
std::optional<AdFill> AdFillFromName(std::string_view name);  // "fill", "no-fill", "fail-show"

// What one advert shows: one of the game's own modes.
struct HouseCreative {
  std::string headline;
  std::string line;
  Sprite picture;
};

struct HouseAdSettings {
  AdFill fill = AdFill::Fill;
  double loadSeconds = 1;  // real time from the request to the loaded (or failed) notification
  double showSeconds = 5;  // real time the countdown runs
  std::vector<HouseCreative> creatives{{"Quick Five", "Five figures, one card: be the quickest", {}}};
};

namespace house_ads {
struct AdState;
enum class Note { Loaded, FailedToLoad, Opening, FailedToShow, Reward, Closed };
}  // namespace house_ads

class HouseAdverts final : public AdvertService {
 public:
  explicit HouseAdverts(HouseAdSettings settings = {});
  ~HouseAdverts() override;

  void Initialize(std::function<void()> onInitialized) override;
  std::unique_ptr<RewardedAd> CreateRewardedAd(std::string adUnitId) override;
  void Poll(Engine& engine) override;
  GameObject* BuildLaterObjects(Engine& engine) override;

  const HouseAdSettings& settings() const { return settings_; }

  // Used by the service's own adverts and panel.
  void Queue(const std::shared_ptr<house_ads::AdState>& ad, house_ads::Note note);
  double now() const { return now_; }
  void Open(const std::shared_ptr<house_ads::AdState>& ad);

 private:
  struct Pending {
    std::weak_ptr<house_ads::AdState> ad;
    house_ads::Note note;
  };
  void Deliver(house_ads::AdState& ad, house_ads::Note note);
  // The panel an advert shows in, hidden, its countdown at `seconds`.
  static GameObject& BuildPanel(Engine& engine, const HouseCreative& creative, double seconds);

  HouseAdSettings settings_;
  Engine* engine_ = nullptr;  // known from the first Poll on
  double now_ = 0;
  std::vector<std::function<void()>> initialized_;
  std::vector<std::weak_ptr<house_ads::AdState>> ads_;
  std::vector<Pending> pending_;
  std::size_t nextCreative_ = 0;
};

}  // namespace qf
