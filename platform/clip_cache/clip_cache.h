#pragma once
// Made clips kept on disk, one file per recipe (named by a hash of it), so a
// launch reads the music instead of synthesising it again. An entry that is
// not exactly what was stored (cut short, changed, of another recipe) is not
// read: the clip is made again and stored over it.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/clip_store.h"

namespace qf {

class ClipCache final : public ClipStore {
 public:
  explicit ClipCache(std::filesystem::path folder) : folder_(std::move(folder)) {}
  // $XDG_CACHE_HOME/quickfive/clips, else ~/.cache/quickfive/clips; none
  // when neither is known.
  static std::optional<std::filesystem::path> DefaultFolder();

  std::shared_ptr<const PcmData> Load(const std::string& recipe) const override;
  // Written whole or not at all (a new file put in place in one step).
  bool Store(const std::string& recipe, const PcmData& pcm) const override;

  std::filesystem::path EntryPath(const std::string& recipe) const;

 private:
  std::filesystem::path folder_;
};

}  // namespace qf
