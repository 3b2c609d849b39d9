// Until the first gesture the page's sound waits: the last clip each voice was given starts at the gesture.
#include "web/audio_after_gesture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qf {
namespace {

class CallsDevice final : public AudioDevice {
 public:
  std::vector<std::string>& calls;
  explicit CallsDevice(std::vector<std::string>& c) : calls(c) {}
  void Play(Voice, const AudioClip& clip, float volume, bool loop) override {
    calls.push_back("play " + clip.name + " " + std::to_string(volume).substr(0, 3) + (loop ? " loop" : ""));
  }
  void SetVolume(Voice, float volume) override { calls.push_back("volume " + std::to_string(volume).substr(0, 3)); }
  void Stop(Voice) override { calls.push_back("stop"); }
  void PlayOneShot(Voice, const AudioClip& clip, float) override { calls.push_back("shot " + clip.name); }
  void Release(Voice) override { calls.push_back("release"); }
  void SetPaused(bool paused) override { calls.push_back(paused ? "pause" : "resume"); }
};

TEST(AudioAfterGesture, TheLastClipOfEachVoiceStartsAtTheGestureAndOneShotsBeforeItGo) {
  std::vector<std::string> calls;
  AudioAfterGesture audio(std::make_unique<CallsDevice>(calls));
  int music = 0, effects = 0, gone = 0;
  audio.Play(&music, {.name = "intro"}, 1, false);
  audio.Play(&music, {.name = "theme"}, 1, true);  // the intro ended meanwhile
  audio.SetVolume(&music, 0.5f);
  audio.PlayOneShot(&effects, {.name = "tap"}, 1);
  audio.Play(&gone, {.name = "jingle"}, 1, false);
  audio.Stop(&gone);
  audio.SetPaused(true);  // the engine's pause reaches the device at once
  EXPECT_EQ(calls, std::vector<std::string>{"pause"});

  audio.Heard();
  EXPECT_EQ(calls, (std::vector<std::string>{"pause", "play theme 0.5 loop"}));
  audio.PlayOneShot(&effects, {.name = "tap"}, 1);
  audio.Heard();  // once only
  EXPECT_EQ(calls.back(), "shot tap");
  EXPECT_EQ(calls.size(), 3u);
}

}  // namespace
}  // namespace qf
