// A right tap's "Correct" reaches the mixer in the very frame the tap is read.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "match/game_controller.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/sdl/sdl_audio_device.h"
#include "platform/ui.h"
#include "scenes/main_scene.h"
#include "scenes/registry.h"

namespace qf {
namespace {

// Presses the pointer once, where it is told to.
struct OnePress final : InputSource {
  std::optional<Vec2> at;
  // The position is cleared after use, so one assignment gives one press in the next frame and the
  // frames after it get none.
  void Pump(Engine&, Input& input) override {
    if (at) input.PressAt(*at);
    at.reset();
  }
};

// Ownership goes to the caller, who moves it into the engine. The raw pointer is kept to question
// the mixer afterwards, is valid only while that owner lives, and is null if opening failed.
std::unique_ptr<SdlAudioDevice> SilentMixer(SdlAudioDevice*& raw) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::string note;
  auto tone = std::make_shared<PcmData>();
  tone->samples.assign(4410, 0.1f);
  // The same tone is returned for whatever clip is asked for, so the test needs no real sounds.
  auto device = SdlAudioDevice::Open([tone](const std::string&) { return tone; }, note);
  unsetenv("SDL_AUDIODRIVER");
  raw = device.get();
  return device;
}

TEST(TapSound, CorrectIsHandedToTheMixerInTheFrameTheTapIsRead) {
  SdlAudioDevice* mixer = nullptr;
  EngineServices services;
  services.audio = SilentMixer(mixer);
  ASSERT_TRUE(mixer);
  Engine engine{std::move(services)};
  RegisterScenes(engine);
  ASSERT_TRUE(engine.LoadSceneNow(kMainSceneName));
  OnePress press;
  ScopedConnection source = engine.AddInputSource(press, InputOrder::BackEnd);
  int deals = 0;
  // The comparison adds 1 for each "NewCard" event and 0 for others.
  ScopedConnection counting = engine.eventRaised.Subscribe([&](std::string_view name) { deals += name == "NewCard"; });

  engine.Frame(1.0 / 60);
  engine.FindObject("Play")->GetComponent<Button>()->Press();
  while (deals == 0 && engine.realTime() < 10) engine.Frame(1.0 / 60);
  // Also fails if ten seconds of engine time passed without a deal.
  ASSERT_EQ(deals, 1);
  const auto* controller = engine.FindObjectOfType<GameController>();
  // The controller holds the right answer as an object name, so the tap can be aimed at that
  // figure's collider.
  GameObject* answer = engine.FindObject(controller->theAnswer);
  ASSERT_TRUE(answer);
  const auto at = engine.mainCamera()->WorldToScreenPoint(answer->GetComponent<Collider>()->WorldCenter());
  ASSERT_TRUE(at);

  // Read just before the tap: a higher count afterwards shows that a sound began in this one frame
  // and was not left from earlier.
  const int before = mixer->startedCount();
  press.at = *at;
  engine.Frame(1.0 / 60);
  EXPECT_EQ(mixer->lastStarted(), "Correct");
  EXPECT_GT(mixer->startedCount(), before);
}

}  // namespace
}  // namespace qf
