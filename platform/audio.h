#pragma once
// Audio as game code sees it: sources with a clip, a volume, looping, play from
// the start and one-shot play mixed over what plays; one global pause. The back
// end (a mixer, or nothing when headless) sits behind AudioDevice.
#include <memory>
#include <string>
#include <vector>

#include "platform/object.h"

namespace qf {

struct PcmData {
  int sampleRate = 44100;
  std::vector<float> samples;  // mono, -1..1
};

struct AudioClip {
  std::string name;
  std::shared_ptr<const PcmData> pcm;  // empty when the clip has no sound of its own (headless tests)
  bool valid() const { return !name.empty(); }
};

class AudioDevice {
 public:
  using Voice = const void*;  // identifies a source to the back end
  virtual ~AudioDevice() = default;
  virtual void Play(Voice voice, const AudioClip& clip, float volume, bool loop) = 0;
  virtual void SetVolume(Voice voice, float volume) = 0;
  virtual void Stop(Voice voice) = 0;
  virtual void PlayOneShot(Voice voice, const AudioClip& clip, float volume) = 0;
  // The source is gone: its own clip stops and the device forgets it; one-shots
  // it started play out.
  virtual void Release(Voice voice) = 0;
  // While paused nothing sounds, also what starts during the pause.
  virtual void SetPaused(bool paused) = 0;
};

class NullAudioDevice final : public AudioDevice {
 public:
  void Play(Voice, const AudioClip&, float, bool) override {}
  void SetVolume(Voice, float) override {}
  void Stop(Voice) override {}
  void PlayOneShot(Voice, const AudioClip&, float) override {}
  void Release(Voice) override {}
  void SetPaused(bool) override {}
};

class AudioSource : public Component {
 public:
  explicit AudioSource(std::string traceName = {}) : traceName_(std::move(traceName)) {}
  ~AudioSource() override;

  AudioClip clip;
  bool loop = false;

  float volume() const { return volume_; }
  void SetVolume(float v);
  void Play();  // the clip from its start
  void Stop();
  void PlayOneShot(const AudioClip& c);
  bool isPlaying() const { return playing_; }

 private:
  AudioDevice& device() const;
  std::string traceName_;  // the source's name in the trace ("music", "fx")
  float volume_ = 1.0f;
  bool playing_ = false;
};

}  // namespace qf
