#pragma once
// The image catalogue: one per scene. Stored emoji and avatar part indices are
// positions in these lists.
#include <vector>

#include "platform/object.h"
#include "platform/random.h"
#include "platform/ui.h"

namespace qf {

class ResourceStorage : public Component {
 public:
  std::vector<Sprite> emojis;  // at least 75, in the emoji shop's order
  std::vector<Sprite> body, face, hair, kit;

  // Entry `index` of `list`; entry 0 for an index outside the list (an older or
  // edited profile may hold one), and an empty sprite for an empty list.
  static bool Has(const std::vector<Sprite>& list, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < list.size();
  }

  // Whether an avatar of these part indices can be drawn.
  bool HasParts(int bodyIndex, int faceIndex, int hairIndex, int kitIndex) const {
    return Has(body, bodyIndex) && Has(face, faceIndex) && Has(hair, hairIndex) && Has(kit, kitIndex);
  }

  static Sprite Entry(const std::vector<Sprite>& list, int index) {
    if (list.empty()) return {};
    if (!Has(list, index)) return list.front();
    return list[static_cast<std::size_t>(index)];
  }
  // One entry drawn uniformly from `list`; an empty sprite for an empty list.
  static Sprite RandomEntry(Random& random, const std::vector<Sprite>& list) {
    return Entry(list, random.Range(static_cast<int>(list.size())));
  }
};

}  // namespace qf
