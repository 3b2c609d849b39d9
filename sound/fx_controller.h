#pragma once
// Short sound effects looked up by name ("FlipCard", "Correct", "Error").
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio.h"
#include "platform/object.h"

namespace qf {

struct FxClip {
  std::string name;
  float volume = 1;
  AudioClip clip;
};

class FXController : public Component {
 public:
  AudioSource* audioSource = nullptr;  // the source on this object, taken at set-up
  std::vector<FxClip> fxClips;         // the scene's

  void Awake() override;
  // The first entry of that name, mixed over what still plays. An unknown name
  // leaves the source at volume 0 and plays nothing.
  void PlaySoundByName(std::string_view audioName);
};

}  // namespace qf
