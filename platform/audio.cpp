/*
 * Passes a source's calls to the engine's audio device, with the source's own address as its
 * voice.
 */
#include "platform/audio.h"

#include "platform/engine.h"

namespace qf {

AudioSource::~AudioSource() { device().Release(this); }

AudioDevice& AudioSource::device() const { return engine().audio(); }

void AudioSource::SetVolume(float v) {
  // Kept here as well, so a volume set before Play applies when the clip starts.
  volume_ = v;
  if (!traceName_.empty()) engine().trace().Volume(traceName_, v);
  device().SetVolume(this, v);
}

void AudioSource::Play() {
  if (!clip.valid()) return;
  playing_ = true;
  device().Play(this, clip, volume_, loop);
}

void AudioSource::Stop() {
  playing_ = false;
  device().Stop(this);
}

void AudioSource::PlayOneShot(const AudioClip& c) {
  if (c.valid()) device().PlayOneShot(this, c, volume_);
}

}  // namespace qf
