#pragma once
// The picker of one avatar part: one option button per image of the part, a
// preview of the chosen option, and the choice stored under the part's key.
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

namespace qf {

class AvatarController;

class BodyPartSystem : public Component {
 public:
  std::string bodyPartKey;          // "Body", "Face", "Hair" or "Kit"
  std::vector<Sprite> skinSprites;  // the part's options, in the catalogue's order
  // One option button: its own image is its frame, its first child the option's
  // picture, and it carries a BodyPartButton.
  Prefab skinBase;
  std::vector<Sprite> frames;        // 0: normal, 1: selected
  GameObject* skinUI = nullptr;      // carries the preview image
  GameObject* avatarMenu = nullptr;  // carries the AvatarController to refresh
  AvatarController* avatarController = nullptr;
  GameObject* actualSkinSelected = nullptr;  // the option worn at the first frame, then the one pressed last
  int skinSelectedKey = 0;

  void Awake() override;
  void Start() override;
  void SetSkin(GameObject& newEmojiSelected, int emojiKey);

 private:
  void ShowPreview(int index);
  void MarkWorn(int stored);
  // Frames `option` as the one chosen, under `key`.
  void Select(GameObject& option, int key);
  std::vector<GameObject*> options_;  // the option buttons, in option order
};

}  // namespace qf
