/*
 * Plays rewarded adverts from local settings, timed by the engine's real time. An advert goes from
 * Idle through Loading and Loaded to Showing and back to Idle. Its state is owned by the advert,
 * while the service, the queued notes and the shown panel hold it weakly. Poll drives everything:
 * it finishes due loads and then raises the queued notes as events, so LoadAd and Show never call
 * a handler themselves. Showing works only after a first Poll, which supplies the engine the panel
 * is built in.
 */
#include "platform/house_ads/house_adverts.h"

#include <cmath>
#include <utility>

#include "platform/arrangement.h"
#include "platform/engine.h"

namespace qf {

namespace house_ads {

enum class Phase { Idle, Loading, Loaded, Showing };

struct AdState {
  RewardedAd* ad = nullptr;  // the advert this belongs to; the state dies with it
  Phase phase = Phase::Idle;
  double loadDoneAt = 0;
};

}  // namespace house_ads

namespace {

using house_ads::AdState;
using house_ads::Note;
using house_ads::Phase;

// The clock advances in frame steps that do not add up exactly.
constexpr double kTimeEpsilon = 1e-6;
constexpr int kPanelLayer = 1000;

std::string CountdownText(int seconds) { return "Reward in " + std::to_string(seconds); }

// One advert as the game holds it. It keeps a reference to its service, so the service must
// outlive it.
class HouseRewardedAd final : public RewardedAd {
 public:
  explicit HouseRewardedAd(HouseAdverts& service) : service_(service), state_(std::make_shared<AdState>()) {
    state_->ad = this;
  }
  const std::shared_ptr<AdState>& state() const { return state_; }

  void LoadAd(const AdRequest&) override {
    if (state_->phase != Phase::Idle) return;  // one advert at a time
    state_->phase = Phase::Loading;
    // The service's time is that of its latest Poll, so the wait counts from there: with a Poll at
    // 10.0 and a load time of 1, the advert is due at 11.0.
    state_->loadDoneAt = service_.now() + service_.settings().loadSeconds;
  }
  bool IsLoaded() const override { return state_->phase == Phase::Loaded; }
  // Showing an advert that is not loaded queues a failure but leaves its phase alone, so a load
  // under way still completes.
  void Show() override {
    if (state_->phase != Phase::Loaded || service_.settings().fill == AdFill::FailShow) {
      if (state_->phase == Phase::Loaded) state_->phase = Phase::Idle;  // a failed show uses the advert up
      service_.Queue(state_, Note::FailedToShow);
      return;
    }
    service_.Open(state_);
  }

 private:
  HouseAdverts& service_;
  std::shared_ptr<AdState> state_;
};

// The shown advert: counts down in real time, pays at the end, closes on its button.
class HouseAdPanel final : public Component {
 public:
  // Set by Open before the panel is switched on. It is used only once `ad` locks, so a panel
  // without an advert can go with this still null.
  HouseAdverts* service = nullptr;
  std::weak_ptr<AdState> ad;
  double endsAt = 0;
  Text* countdown = nullptr;

  ~HouseAdPanel() override {
    if (!closed_) Finish();  // the scene went while it showed
  }

  void Update() override {
    // After the reward the panel stays up, doing nothing more, until it is closed.
    if (rewarded_) return;
    const double remaining = endsAt - engine().realTime();
    if (remaining <= kTimeEpsilon) {
      rewarded_ = true;
      if (countdown) countdown->SetText("Reward earned");
      if (auto state = ad.lock()) service->Queue(state, Note::Reward);
      return;
    }
    // Rounded up, so 4.2 s left reads 5. The epsilon keeps a remainder of 4.0000000001 at 4 rather
    // than 5.
    const int seconds = static_cast<int>(std::ceil(remaining - kTimeEpsilon));
    if (seconds != shown_) {
      shown_ = seconds;
      if (countdown) countdown->SetText(CountdownText(seconds));
    }
  }

  // Finish sets closed_, so neither a second press nor the destructor queues another Closed.
  void Close() {
    if (closed_) return;
    Finish();
    gameObject().SetActive(false);
    engine().Destroy(gameObject());
  }

  // Remembers the number BuildPanel already wrote, so Update leaves the text alone until the
  // number changes.
  void StartCountdown(double seconds) {
    endsAt = engine().realTime() + seconds;
    shown_ = static_cast<int>(std::ceil(seconds - kTimeEpsilon));
  }

 private:
  // Frees the advert for a new LoadAd at once; the Closed event follows at a Poll. If the advert
  // is gone, nothing is reported.
  void Finish() {
    closed_ = true;
    if (auto state = ad.lock()) {
      state->phase = Phase::Idle;
      service->Queue(state, Note::Closed);
    }
  }
  bool rewarded_ = false;
  bool closed_ = false;
  int shown_ = -1;
};

// Adds a named child to the panel with one widget of type W, one layer above the backdrop (1001
// against 1000).
template <class W>
W& PanelPart(Engine& e, const char* name, GameObject& parent, Vec2 center, Vec2 size) {
  W& w = e.CreateObject(name, &parent).AddComponent<W>();
  w.center = center;
  w.size = size;
  w.layer = kPanelLayer + 1;
  return w;
}

}  // namespace

// Matches the exact lower-case names; anything else, the empty string included, gives nullopt.
std::optional<AdFill> AdFillFromName(std::string_view name) {
  if (name == "fill") return AdFill::Fill;
  if (name == "no-fill") return AdFill::NoFill;
  if (name == "fail-show") return AdFill::FailShow;
  return std::nullopt;
}

HouseAdverts::HouseAdverts(HouseAdSettings settings) : settings_(std::move(settings)) {}
HouseAdverts::~HouseAdverts() = default;

// The callback waits for the next Poll and runs once. An empty one is dropped here, since calling
// it would throw.
void HouseAdverts::Initialize(std::function<void()> onInitialized) {
  if (onInitialized) initialized_.push_back(std::move(onInitialized));
}

std::unique_ptr<RewardedAd> HouseAdverts::CreateRewardedAd(std::string) {
  auto ad = std::make_unique<HouseRewardedAd>(*this);
  // Adverts already destroyed are dropped here, so the list does not grow with each new one.
  std::erase_if(ads_, [](const std::weak_ptr<AdState>& a) { return a.expired(); });
  ads_.push_back(ad->state());
  return ad;
}

// The note holds its advert weakly: if the advert is destroyed before delivery, the note is
// dropped.
void HouseAdverts::Queue(const std::shared_ptr<AdState>& ad, Note note) { pending_.push_back({ad, note}); }

void HouseAdverts::Poll(Engine& engine) {
  engine_ = &engine;
  now_ = engine.realTime();
  // The list is emptied before the callbacks run, so one that calls Initialize again is heard at
  // the next Poll. They run before the walk over ads_, because creating an advert changes that
  // list.
  for (auto& done : std::exchange(initialized_, {})) done();
  for (const auto& weak : ads_) {
    auto ad = weak.lock();
    if (!ad || ad->phase != Phase::Loading || now_ + kTimeEpsilon < ad->loadDoneAt) continue;
    const bool filled = settings_.fill != AdFill::NoFill;
    // A load without fill returns to Idle, so the game can ask again from its failure handler.
    ad->phase = filled ? Phase::Loaded : Phase::Idle;
    Queue(ad, filled ? Note::Loaded : Note::FailedToLoad);
  }
  // What the handlers cause now waits for the next Poll.
  for (const Pending& p : std::exchange(pending_, {}))
    if (auto ad = p.ad.lock()) Deliver(*ad, p.note);
}

// Raises the one event that matches the note. The reward is the same for every advert: 5 "coins".
void HouseAdverts::Deliver(AdState& state, Note note) {
  RewardedAd& ad = *state.ad;
  switch (note) {
    case Note::Loaded:
      ad.OnAdLoaded.Raise();
      break;
    case Note::FailedToLoad:
      ad.OnAdFailedToLoad.Raise();
      break;
    case Note::Opening:
      ad.OnAdOpening.Raise();
      break;
    case Note::FailedToShow:
      ad.OnAdFailedToShow.Raise();
      break;
    case Note::Reward:
      ad.OnUserEarnedReward.Raise(AdReward{"coins", 5});
      break;
    case Note::Closed:
      ad.OnAdClosed.Raise();
      break;
  }
}

// Builds the panel without a service or an advert; Open fills those in. For 5 seconds the
// countdown starts as "Reward in 5".
GameObject& HouseAdverts::BuildPanel(Engine& engine, const HouseCreative& creative, double seconds) {
  return engine.Instantiate(
      [&](Engine& e) -> GameObject& {
        GameObject& panel = e.CreateObject("AdPanel");
        panel.SetActive(false);  // shown once built, so the trace sees it open
        auto& back = panel.AddComponent<Panel>();
        back.center = {640, 360};
        back.size = {1280, 720};
        back.layer = kPanelLayer;
        back.background = {0.05f, 0.06f, 0.12f, 0.97f};
        back.cornerRadius = 0;
        back.blocksPresses = true;  // the screen beneath waits until the advert closes
        auto& self = panel.AddComponent<HouseAdPanel>();
        auto& picture = PanelPart<Image>(e, "AdPicture", panel, {640, 250}, {260, 260});
        if (creative.picture.valid()) picture.SetSprite(creative.picture);
        auto& headline = PanelPart<Text>(e, "AdHeadline", panel, {640, 440}, {1000, 70});
        headline.fontSize = 52;
        headline.bold = true;
        headline.SetText(creative.headline);
        auto& line = PanelPart<Text>(e, "AdLine", panel, {640, 510}, {1000, 44});
        line.SetText(creative.line);
        auto& countdown = PanelPart<Text>(e, "AdCountdown", panel, {1120, 60}, {260, 60});
        countdown.fontSize = 32;
        countdown.SetText(CountdownText(static_cast<int>(std::ceil(seconds - kTimeEpsilon))));
        self.countdown = &countdown;
        auto& close = PanelPart<Button>(e, "AdClose", panel, {640, 640}, {220, 60});
        close.label = "Close";
        close.Keep(close.onClick.Subscribe([&self] { self.Close(); }));
        // Upright: the whole view, the column in its middle, the countdown in its corner.
        auto& upright = panel.AddComponent<Arrangement>();
        const Vec2 middle = Engine::kSidewaysCanvas * 0.5f, uprightMiddle = Engine::kUprightCanvas * 0.5f;
        upright.Move(panel, middle, uprightMiddle);
        upright.Place(back, {back.center, back.size}, {uprightMiddle, Engine::kUprightCanvas});
        // Each text keeps its offset from the middle of the canvas and its height; its width
        // becomes the upright canvas less 40.
        for (Text* text : {&headline, &line})
          upright.Place(*text, {text->center, text->size},
                        {text->center - middle + uprightMiddle, {Engine::kUprightCanvas.x - 40, text->size.y}});
        upright.Place(countdown, {countdown.center, countdown.size}, {{590, 60}, countdown.size});
        return panel;
      },
      {}, {});
}

// Gives a hidden sample of the panel with the first creative, or null when there are none. It
// belongs to no advert, so it reports nothing when it goes, and it does not advance the rotation.
GameObject* HouseAdverts::BuildLaterObjects(Engine& engine) {
  if (settings_.creatives.empty()) return nullptr;
  return &BuildPanel(engine, settings_.creatives.front(), settings_.showSeconds);
}

void HouseAdverts::Open(const std::shared_ptr<AdState>& ad) {
  // With no Poll yet or nothing to show, the advert is used up and the failure is queued.
  if (!engine_ || settings_.creatives.empty()) {
    ad->phase = Phase::Idle;
    Queue(ad, Note::FailedToShow);
    return;
  }
  // Creatives take turns: with three of them the shows use 0, 1, 2, then 0 again.
  const HouseCreative creative = settings_.creatives[nextCreative_++ % settings_.creatives.size()];
  ad->phase = Phase::Showing;
  const double seconds = settings_.showSeconds;
  GameObject& root = BuildPanel(*engine_, creative, seconds);
  auto* self = root.GetComponent<HouseAdPanel>();
  // The links are set while the panel is still hidden, so its first Update can already report to
  // them.
  self->service = this;
  self->ad = ad;
  root.SetActive(true);
  self->StartCountdown(seconds);
  Queue(ad, Note::Opening);
}

}  // namespace qf
