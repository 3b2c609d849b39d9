/*
 * Builds the store options that sort the profile's keys into whole numbers and texts.
 */
#include "assembly/profile_keys.h"

#include "content/art.h"
#include "profile/emoji_system.h"

namespace qf {

SqliteStoreOptions ProfileKeyTypes() {
  SqliteStoreOptions options;
  options.intKeys = {"MyCoins", "FirstTime", "sound_on", "FinalEmoji", "RoundEmoji", "Body",     "Face",     "Hair",
                     "Kit",     "15rounds",  "30rounds", "50rounds",   "PVP",        "Practice", "challenge"};
  // Ownership keys come from EmojiSystem, one per index below kEmojiCount, so their spelling lives
  // there.
  for (int i = 0; i < art::kEmojiCount; ++i) options.intKeys.insert(EmojiSystem::OwnedKey(i));
  options.textKeys = {"PlayerName"};
  return options;
}

}  // namespace qf
