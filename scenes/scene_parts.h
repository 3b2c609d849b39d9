#pragma once
// What several scenes hold alike: the image catalogue, the music player and
// the effects, the sound switch, and buttons that load a scene.
#include <string>

#include "platform/engine.h"
#include "platform/ui.h"

namespace qf::scene_parts {

inline const Color kPanel{0.09f, 0.11f, 0.2f, 0.85f};

// "Catalogue": the image lists, with the lengths of content/art.h.
void AddCatalogue(Engine& engine);
// "Music" (the MusicController and its source) and "Effects" (the FXController).
void AddSound(Engine& engine);
// Buttons "SoundOff" and "SoundOn" at one place; the stored switch decides which shows.
void AddSoundSwitch(Engine& engine, GameObject* parent, Vec2 at);
// A button that loads the scene `sceneName` through its LoadScene.
Button& SceneButton(Engine& engine, std::string name, GameObject* parent, Vec2 center, Vec2 size, std::string label,
                    std::string sceneName);
// Hides one button of a pair and shows the other.
void Toggle(Button& hide, Button& show);

}  // namespace qf::scene_parts
