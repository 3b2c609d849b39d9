#pragma once
// Made clips kept on disk, one file per key (sounds::Key), so a launch reads
// the music instead of synthesising it again. An entry that is not exactly
// what was stored (cut short, changed, of another key) is not read: the clip
// is made again and stored over it.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/audio.h"

namespace qf {

class ClipCache {
 public:
  explicit ClipCache(std::filesystem::path folder) : folder_(std::move(folder)) {}
  // $XDG_CACHE_HOME/quickfive/clips, else ~/.cache/quickfive/clips; none
  // when neither is known.
  static std::optional<std::filesystem::path> DefaultFolder();

  // Null when there is no sound entry of that key.
  std::shared_ptr<const PcmData> Load(std::uint64_t key) const;
  // Written whole or not at all (a new file put in place in one step); false
  // when it could not be written, which only costs making it again.
  bool Store(std::uint64_t key, const PcmData& pcm) const;

  std::filesystem::path EntryPath(std::uint64_t key) const;

 private:
  std::filesystem::path folder_;
};

}  // namespace qf
