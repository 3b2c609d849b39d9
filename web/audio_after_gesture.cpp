/*
 * Until Heard(), Play, SetVolume and Stop only edit a map of one pending clip per voice;
 * afterwards they go to the device.
 */
#include "web/audio_after_gesture.h"

namespace qf {

void AudioAfterGesture::Heard() {
  if (heard_) return;
  heard_ = true;
  for (const auto& [voice, w] : waiting_) device_->Play(voice, w.clip, w.volume, w.loop);
  waiting_.clear();
}

void AudioAfterGesture::Play(Voice voice, const AudioClip& clip, float volume, bool loop) {
  if (!heard_) {
    // Replaces the voice's earlier entry: intro, then theme, leaves only theme.
    waiting_[voice] = {clip, volume, loop};
    return;
  }
  device_->Play(voice, clip, volume, loop);
}

void AudioAfterGesture::SetVolume(Voice voice, float volume) {
  if (heard_) return device_->SetVolume(voice, volume);
  // Dropped when no clip waits, since a later Play brings its own volume.
  if (auto found = waiting_.find(voice); found != waiting_.end()) found->second.volume = volume;
}

void AudioAfterGesture::Stop(Voice voice) {
  if (heard_) return device_->Stop(voice);
  waiting_.erase(voice);
}

void AudioAfterGesture::PlayOneShot(Voice voice, const AudioClip& clip, float volume) {
  if (heard_) device_->PlayOneShot(voice, clip, volume);
}

void AudioAfterGesture::Release(Voice voice) {
  // Keeps Heard() from starting a clip on a voice already released.
  waiting_.erase(voice);
  device_->Release(voice);
}

}  // namespace qf
