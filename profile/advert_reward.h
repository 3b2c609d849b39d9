#pragma once
// What both advert handlers share: the music player's source, its silence
// while the advert plays, and the reward added to the balance.
#include <optional>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace qf {

// Coins a watched advert pays, in the shop and on the menu alike.
inline constexpr int kAdvertReward = 5;

AudioSource* FindMusicSource(Engine& engine);

// The music is silent while an advert plays and comes back at the level it
// had: the scene's own, or wherever a fade left it, never a fixed one.
class MusicSilence {
 public:
  void Begin(AudioSource* music);  // a second Begin keeps the first level
  void End(AudioSource* music);    // once per Begin; nothing if not silenced
 private:
  std::optional<float> levelBefore_;
};

// Adds the reward to "MyCoins"; returns the new balance.
int PayReward(Engine& engine);

}  // namespace qf
