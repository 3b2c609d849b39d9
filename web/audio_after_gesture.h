#pragma once
// The page's sound until the player's first touch or key: a browser lets a page
// sound only from then on, so until it nothing is made or mixed (making the
// menu's music cost the first frame a fifth of a second). What each voice would
// be playing by then starts at that first gesture, from its start; the one-shots
// of before are let go, as the browser would have silenced them.
#include <map>
#include <memory>

#include "platform/audio.h"

namespace qf {

class AudioAfterGesture final : public AudioDevice {
 public:
  explicit AudioAfterGesture(std::unique_ptr<AudioDevice> device) : device_(std::move(device)) {}

  // The first gesture: what waits starts, and from now on everything goes to the device.
  void Heard();
  bool heard() const { return heard_; }

  void Play(Voice voice, const AudioClip& clip, float volume, bool loop) override;
  void SetVolume(Voice voice, float volume) override;
  void Stop(Voice voice) override;
  void PlayOneShot(Voice voice, const AudioClip& clip, float volume) override;
  void Release(Voice voice) override;
  void SetPaused(bool paused) override { device_->SetPaused(paused); }

 private:
  struct Waiting {
    AudioClip clip;
    float volume = 1;
    bool loop = false;
  };
  std::unique_ptr<AudioDevice> device_;
  bool heard_ = false;
  std::map<Voice, Waiting> waiting_;
};

}  // namespace qf
