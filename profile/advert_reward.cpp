/*
 * Finds and sets the music for the advert handlers and pays their reward; a missing music player
 * gives null, which SetMusicVolume ignores.
 */
#include "profile/advert_reward.h"

#include "sound/music_controller.h"

namespace qf {

AudioSource* FindMusicSource(Engine& engine) {
  auto* music = engine.FindObjectOfType<MusicController>(true);
  return music ? music->GetComponent<AudioSource>() : nullptr;
}

void SetMusicVolume(AudioSource* music, float volume) {
  if (music) music->SetVolume(volume);
}

int PayReward(Engine& engine) { return engine.prefs().AddInt("MyCoins", kAdvertReward); }

}  // namespace qf
