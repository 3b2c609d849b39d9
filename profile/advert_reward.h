#pragma once
// What both advert handlers share: the music player's source, and the reward
// added to the balance.
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace qf {

// Coins a watched advert pays, in the shop and on the menu alike.
inline constexpr int kAdvertReward = 5;

AudioSource* FindMusicSource(Engine& engine);
void SetMusicVolume(AudioSource* music, float volume);
// Adds the reward to "MyCoins"; returns the new balance.
int PayReward(Engine& engine);

}  // namespace qf
