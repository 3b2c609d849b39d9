#pragma once
// The audio device on SDL2_mixer. Every source is a mixer channel of its own
// while it plays its clip; one-shots take free channels and mix over it.
//
// The global pause is kept here rather than by the mixer: a channel started
// while the mixer is paused plays anyway, so plays asked for during the pause
// wait in a queue and start when it is lifted.
//
// The mixer adds its channels and clips the sum. So that it never has to, the
// channels that play share a ceiling: when their peaks at their volumes add up
// past full scale, every one of them is turned down by the same factor.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"

struct Mix_Chunk;

namespace qf {

class SdlAudioDevice final : public AudioDevice {
 public:
  // The samples of a clip that carries none of its own (clips are named by the scenes).
  using ClipResolver = std::function<std::shared_ptr<const PcmData>(const std::string& name)>;

  // Opens the mixer on the first sound card, or else on SDL's silent `dummy`
  // driver; `note` then says, in one line, that the game runs silent. Null
  // when not even that opens.
  static std::unique_ptr<SdlAudioDevice> Open(ClipResolver resolver, std::string& note);
  ~SdlAudioDevice() override;
  SdlAudioDevice(const SdlAudioDevice&) = delete;
  SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

  void Play(Voice voice, const AudioClip& clip, float volume, bool loop) override;
  void SetVolume(Voice voice, float volume) override;
  void Stop(Voice voice) override;
  void PlayOneShot(Voice voice, const AudioClip& clip, float volume) override;
  void Release(Voice voice) override;
  void SetPaused(bool paused) override;

  // The name of the clip most recently handed to the mixer, and how many were (for tests).
  const std::string& lastStarted() const { return lastStarted_; }
  int startedCount() const { return startedCount_; }
  std::size_t voiceCount() const { return voices_.size(); }  // the sources it keeps state for

 private:
  explicit SdlAudioDevice(ClipResolver resolver) : resolver_(std::move(resolver)) {}
  struct Sound {
    std::shared_ptr<const PcmData> pcm;
    Mix_Chunk* chunk = nullptr;
    float peak = 0;  // the largest sample, as a share of full scale
  };
  struct Level {
    Mix_Chunk* chunk;
    float peak;
    float volume;  // as asked for, before the ceiling
  };
  struct Playing {
    int channel = -1;
    Mix_Chunk* chunk = nullptr;
  };
  struct VoiceState {
    Playing clip;                // the source's own clip
    std::vector<Playing> shots;  // its one-shots, while they may still sound
    float volume = 1;
  };
  struct Queued {
    Voice voice;
    AudioClip clip;
    bool loop;
    bool oneShot;
  };
  Mix_Chunk* ChunkFor(const AudioClip& clip);
  int FreeChannel();
  Playing Start(Mix_Chunk* chunk, const std::string& name, float volume, bool loop);
  static bool StillPlays(const Playing& p);
  // Sets a channel's asked-for volume and keeps every playing channel under the ceiling.
  void SetChannelVolume(int channel, Mix_Chunk* chunk, float volume);

  ClipResolver resolver_;
  std::map<std::string, Sound> sounds_;
  std::map<Voice, VoiceState> voices_;
  std::vector<Queued> queued_;   // asked for during the pause
  std::map<int, Level> levels_;  // by channel, while it may still sound
  bool paused_ = false;
  std::string lastStarted_;
  int startedCount_ = 0;
};

}  // namespace qf
