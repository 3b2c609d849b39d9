/*
 * Finds, mutes and restores the music around an advert, and adds the reward to the stored coins.
 */
#include "profile/advert_reward.h"

#include "sound/music_controller.h"

namespace qf {

AudioSource* FindMusicSource(Engine& engine) {
  auto* music = engine.FindObjectOfType<MusicController>(true);
  return music ? music->GetComponent<AudioSource>() : nullptr;
}

void MusicSilence::Begin(AudioSource* music) {
  // A second reading would find the volume already 0, and End would then restore silence.
  if (!music || levelBefore_) return;
  levelBefore_ = music->volume();
  music->SetVolume(0);
}

void MusicSilence::End(AudioSource* music) {
  if (!music || !levelBefore_) return;
  music->SetVolume(*levelBefore_);
  levelBefore_.reset();
}

int PayReward(Engine& engine) { return engine.prefs().AddInt("MyCoins", kAdvertReward); }

}  // namespace qf
