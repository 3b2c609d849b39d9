#pragma once
// Made clips kept from one run to the next, by their recipe: a text naming
// everything that shapes their samples, so any change of it is another clip.
#include <memory>
#include <string>

#include "platform/audio.h"

namespace qf {

class ClipStore {
 public:
  virtual ~ClipStore() = default;
  // Null when no sound clip of that recipe is kept.
  virtual std::shared_ptr<const PcmData> Load(const std::string& recipe) const = 0;
  // False when it could not be kept, which only costs making it again.
  virtual bool Store(const std::string& recipe, const PcmData& pcm) const = 0;
};

}  // namespace qf
