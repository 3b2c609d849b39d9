#pragma once
// What both advert handlers share: the music player's source, and the reward
// added to the balance.
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace qf {

AudioSource* FindMusicSource(Engine& engine);
void SetMusicVolume(AudioSource* music, float volume);
// Adds `coins` to "MyCoins"; returns the new balance.
int PayReward(Engine& engine, int coins);

}  // namespace qf
