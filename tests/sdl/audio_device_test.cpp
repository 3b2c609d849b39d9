// The SDL audio device against SDL's `disk` driver, which writes the mix to a
// file at the pace of a real card; the tests measure what was written.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "content/sounds.h"
#include "platform/engine.h"
#include "platform/sdl/sdl_audio_device.h"

namespace qf {
namespace {

constexpr float kLow = 440, kHigh = 1320;

std::shared_ptr<const PcmData> Tone(float hz, float seconds, float amplitude) {
  auto pcm = std::make_shared<PcmData>();
  const int n = static_cast<int>(seconds * static_cast<float>(pcm->sampleRate));
  for (int i = 0; i < n; ++i)
    pcm->samples.push_back(amplitude * std::sin(6.2831853f * hz * static_cast<float>(i) / 44100.0f));
  return pcm;
}

// 10 ms windows of the written mix: the strength of each test tone in them.
struct Window {
  float low, high;
};

class DiskAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = std::filesystem::path(::testing::TempDir()) /
            (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
    std::string note;
    device_ = SdlAudioDevice::Open(nullptr, note);
    ASSERT_TRUE(device_) << note;
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    ASSERT_TRUE(Mix_QuerySpec(&frequency, &format, &channels));
    ASSERT_EQ(format, AUDIO_S16SYS);
    rate_ = frequency;
    channels_ = channels;
  }
  void TearDown() override { unsetenv("SDL_AUDIODRIVER"); }

  // Closes the device and reads back every sample it wrote.
  std::vector<std::int16_t> Samples() {
    device_.reset();
    std::ifstream in(path_, std::ios::binary);
    std::vector<std::int16_t> samples;
    for (std::int16_t s; in.read(reinterpret_cast<char*>(&s), sizeof s);) samples.push_back(s);
    return samples;
  }
  // Closes the device and reads back what it wrote.
  std::vector<Window> Written() {
    const std::vector<std::int16_t> samples = Samples();
    std::vector<float> mono;
    for (std::size_t i = 0; i < samples.size(); i += static_cast<std::size_t>(channels_))
      mono.push_back(static_cast<float>(samples[i]) / 32768.0f);
    const std::size_t size = static_cast<std::size_t>(rate_ / 100);
    std::vector<Window> out;
    for (std::size_t start = 0; start + size <= mono.size(); start += size) {
      auto strength = [&](float hz) {  // the tone's amplitude in the window (a single-bin DFT)
        double re = 0, im = 0;
        for (std::size_t i = 0; i < size; ++i) {
          const double a = 6.283185307 * hz * static_cast<double>(start + i) / rate_;
          re += mono[start + i] * std::cos(a);
          im += mono[start + i] * std::sin(a);
        }
        return static_cast<float>(2 * std::sqrt(re * re + im * im) / static_cast<double>(size));
      };
      out.push_back({strength(kLow), strength(kHigh)});
    }
    return out;
  }

  // Lets the device write `ms` more of the mix. The disk driver keeps a card's pace, but on a loaded
  // machine its thread can fall behind the clock, so this waits for the file to grow (at most 10 s).
  void LetPlay(int ms) {
    const auto bytes = static_cast<std::uintmax_t>(rate_) * static_cast<std::uintmax_t>(channels_) * 2 *
                       static_cast<std::uintmax_t>(ms) / 1000;
    const std::uintmax_t until = WrittenBytes() + bytes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (WrittenBytes() < until) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the device wrote less than " << ms << " ms in 10 s";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  std::uintmax_t WrittenBytes() const {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path_, error);
    return error ? 0 : size;
  }

  AudioClip Clip(const char* name, float hz, float seconds, float amplitude = 0.5f) {
    return AudioClip{name, Tone(hz, seconds, amplitude)};
  }

  std::filesystem::path path_;
  std::unique_ptr<SdlAudioDevice> device_;
  int rate_ = 44100, channels_ = 2;
  int music_ = 0, fx_ = 0;  // their addresses are the sources' voices
};

// Index of the first window at or after `from` that holds the tone, or -1.
int FirstWith(const std::vector<Window>& w, std::size_t from, float Window::*tone, float level = 0.05f) {
  for (std::size_t i = from; i < w.size(); ++i)
    if (w[i].*tone > level) return static_cast<int>(i);
  return -1;
}

TEST_F(DiskAudio, ThePauseSilencesWhatPlaysAndWhatStartsDuringIt) {
  device_->Play(&music_, Clip("music", kLow, 1.0f), 1.0f, true);
  LetPlay(250);
  device_->SetPaused(true);
  device_->PlayOneShot(&fx_, Clip("fx", kHigh, 2.0f), 1.0f);
  device_->Play(&music_, Clip("music", kLow, 1.0f), 1.0f, true);  // restarted while paused: waits too
  LetPlay(400);
  device_->SetPaused(false);
  LetPlay(250);
  const std::vector<Window> w = Written();

  const int musicFrom = FirstWith(w, 0, &Window::low);
  ASSERT_GE(musicFrom, 0);
  int silentFrom = musicFrom;
  while (silentFrom < static_cast<int>(w.size()) && w[silentFrom].low > 0.05f) ++silentFrom;
  const int fxFrom = FirstWith(w, 0, &Window::high);
  ASSERT_GE(fxFrom, 0) << "the one-shot asked for during the pause never sounded";
  EXPECT_GT(silentFrom - musicFrom, 15) << "the music played before the pause";
  // Nothing at all sounds from the pause until it is lifted, well over 0.3 s.
  EXPECT_GT(fxFrom - silentFrom, 30);
  for (int i = silentFrom; i < fxFrom - 1; ++i) ASSERT_LT(w[i].low + w[i].high, 0.01f) << "window " << i;
  // Once lifted, the waiting music and one-shot sound together.
  EXPECT_GT(w[fxFrom + 5].low, 0.3f);
  EXPECT_GT(w[fxFrom + 5].high, 0.3f);
}

TEST_F(DiskAudio, VolumesFollowTheSourcesAndOneShotsMixOverTheMusic) {
  device_->Play(&music_, Clip("music", kLow, 1.0f), 1.0f, true);
  LetPlay(300);
  device_->SetVolume(&music_, 0.25f);
  LetPlay(300);
  device_->PlayOneShot(&fx_, Clip("fx", kHigh, 2.0f), 0.5f);
  LetPlay(300);
  const std::vector<Window> w = Written();

  const int musicFrom = FirstWith(w, 0, &Window::low);
  ASSERT_GE(musicFrom, 0);
  const float loud = w[musicFrom + 5].low;
  EXPECT_NEAR(loud, 0.5f, 0.03f);  // the clip's own amplitude at volume 1
  int quietFrom = musicFrom;
  while (quietFrom < static_cast<int>(w.size()) && w[quietFrom].low > loud * 0.6f) ++quietFrom;
  ASSERT_LT(quietFrom + 5, static_cast<int>(w.size()));
  EXPECT_NEAR(w[quietFrom + 3].low, loud * 0.25f, 0.02f);

  const int fxFrom = FirstWith(w, static_cast<std::size_t>(quietFrom), &Window::high);
  ASSERT_GE(fxFrom, 0);
  ASSERT_LT(fxFrom + 5, static_cast<int>(w.size()));
  EXPECT_NEAR(w[fxFrom + 3].high, 0.25f, 0.02f);        // the one-shot at its own volume
  EXPECT_NEAR(w[fxFrom + 3].low, loud * 0.25f, 0.02f);  // over the music, which goes on
}

// Sources come and go with their objects; the device keeps state only for the
// live ones, and a one-shot outlives the source that started it.
TEST_F(DiskAudio, ADestroyedSourceLeavesNoVoiceAndItsOneShotPlaysOut) {
  SdlAudioDevice* device = device_.get();
  Engine engine{EngineServices{.audio = std::move(device_)}};
  for (const bool music : {false, true}) {
    SCOPED_TRACE(music ? "music and a one-shot" : "one-shots only");
    GameObject& object = engine.CreateObject("fx");
    auto& source = object.AddComponent<AudioSource>();
    if (music) {
      source.clip = Clip("music", kLow, 1.0f);
      source.loop = true;
      source.Play();
    }
    source.PlayOneShot(Clip("fx", kHigh, 2.0f));
    engine.Frame(1.0 / 60);
    ASSERT_EQ(device->voiceCount(), 1u);
    engine.Destroy(object);
    engine.Frame(1.0 / 60);
    EXPECT_EQ(device->voiceCount(), 0u);
    EXPECT_EQ(Mix_Playing(-1), 1) << "the one-shot plays on, the music stopped";
    Mix_HaltChannel(-1);
  }
}

TEST_F(DiskAudio, StopSilencesTheSourceAndASecondOneShotDoesNotCutTheFirst) {
  device_->Play(&music_, Clip("music", kLow, 1.0f), 1.0f, true);
  LetPlay(150);
  device_->Stop(&music_);
  device_->PlayOneShot(&fx_, Clip("fx", kHigh, 2.0f, 0.3f), 1.0f);
  LetPlay(200);
  device_->PlayOneShot(&fx_, Clip("fx2", kLow, 2.0f, 0.3f), 1.0f);
  LetPlay(200);
  const std::vector<Window> w = Written();
  const int fxFrom = FirstWith(w, 0, &Window::high);
  ASSERT_GE(fxFrom, 0);
  const int secondFrom = FirstWith(w, static_cast<std::size_t>(fxFrom + 2), &Window::low);
  ASSERT_GT(secondFrom, fxFrom + 10) << "the stopped music went on";
  ASSERT_LT(secondFrom + 5, static_cast<int>(w.size()));
  EXPECT_NEAR(w[secondFrom + 3].high, 0.3f, 0.02f);
  EXPECT_NEAR(w[secondFrom + 3].low, 0.3f, 0.02f);
}

// Every clip of the game at full volume, all started at once over the music:
// the mix turns them down together rather than clipping.
TEST_F(DiskAudio, EveryEffectStartedInOneFrameNeverClips) {
  const sounds::Bank bank = sounds::Synthesise();
  std::vector<int> voices(bank.size() * 3);
  std::size_t v = 0;
  device_->Play(&music_, AudioClip{sounds::kIntro, bank.at(sounds::kIntro)}, 1.0f, true);
  for (int copy = 0; copy < 3; ++copy)
    for (const auto& [name, pcm] : bank) device_->PlayOneShot(&voices[v++], AudioClip{name, pcm}, 1.0f);
  LetPlay(600);
  const std::vector<std::int16_t> samples = Samples();
  ASSERT_GT(samples.size(), static_cast<std::size_t>(rate_ / 4));
  int clipped = 0, loud = 0;
  for (std::int16_t s : samples) {
    if (s >= 32767 || s <= -32767) ++clipped;
    if (std::abs(static_cast<int>(s)) > 8000) ++loud;
  }
  EXPECT_EQ(clipped, 0);
  EXPECT_GT(loud, 100) << "so quiet that the check says nothing";
}

}  // namespace
}  // namespace qf
