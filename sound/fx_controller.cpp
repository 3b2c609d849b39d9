#include "sound/fx_controller.h"

#include <algorithm>

#include "platform/engine.h"

namespace qf {

void FXController::Awake() { audioSource = GetComponent<AudioSource>(); }

void FXController::PlaySoundByName(std::string_view audioName) {
  const auto it = std::find_if(fxClips.begin(), fxClips.end(), [&](const FxClip& fx) { return fx.name == audioName; });
  const bool found = it != fxClips.end();
  engine().trace().Sound(audioName, found);
  // An unknown name falls back to an empty entry: silent, and the level stays 0 until the next effect.
  const FxClip entry = found ? *it : FxClip{.name = {}, .volume = 0, .clip = {}};
  if (!audioSource) return;
  audioSource->SetVolume(entry.volume);
  audioSource->clip = entry.clip;
  audioSource->PlayOneShot(audioSource->clip);
}

}  // namespace qf
