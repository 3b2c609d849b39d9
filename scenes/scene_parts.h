#pragma once
// What several scenes hold alike: the image catalogue, the music player and
// the effects, the sound switch, and buttons that load a scene.
#include <string>
#include <vector>

#include "content/art.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace qf {
class Arrangement;

// Where a part of a screen stands in each of its two arrangements.
struct Spot {
  Vec2 sideways, upright;
};
}  // namespace qf

namespace qf::scene_parts {

inline const Color kPanel{0.09f, 0.11f, 0.2f, 0.85f};
// The option buttons' frames and the shop's owned badge, from the catalogue's art.
inline const Sprite kOptionFrame = art::Frame(1);    // silver
inline const Sprite kSelectedFrame = art::Frame(0);  // gold
inline const Sprite kOwnedBadge = art::Of(art::kOwnedBadge);

inline const Color kDialog{0.12f, 0.14f, 0.26f, 0.97f};  // a panel over the others, nearly opaque
inline const Color kAvatarBackdrop{0.66f, 0.72f, 0.9f, 0.3f};

// "Catalogue": the image lists, with the lengths of content/art.h.
void AddCatalogue(Engine& engine);
// "Music" (the MusicController and its source) and "Effects" (the FXController).
void AddSound(Engine& engine);
// Buttons "SoundOff" and "SoundOn" at one place; the stored switch decides which shows.
void AddSoundSwitch(Engine& engine, GameObject* parent, Vec2 at);
// Where the scene's sound switch stands sideways and upright.
void ArrangeSoundSwitch(Engine& engine, Arrangement& arrangement, Vec2 sideways, Vec2 upright);
// The top of a screen with no table: its "Title", its "Back" (loads `backTo`)
// and the sound switch, with their places upright in `arrangement`.
void AddScreenTop(Engine& engine, GameObject& screen, Arrangement& arrangement, std::string title, std::string backTo);
// A button that loads the scene `sceneName` through its LoadScene.
Button& SceneButton(Engine& engine, std::string name, GameObject* parent, Vec2 center, Vec2 size, std::string label,
                    std::string sceneName);
// Four stacked images under one object `name`: "<name>Body", "<name>Face",
// "<name>Hair", "<name>Kit", drawn in that order over a light card "<name>Backdrop".
struct AvatarSlots {
  GameObject* root = nullptr;
  Panel* backdrop = nullptr;
  Image* body = nullptr;
  Image* face = nullptr;
  Image* hair = nullptr;
  Image* kit = nullptr;
};
AvatarSlots StackedAvatar(Engine& engine, const std::string& name, GameObject* parent, Vec2 center, Vec2 size);
// Stacked images under `name` and a component of type View on them that shows an avatar there.
template <class View>
View& AddAvatarView(Engine& engine, const std::string& name, GameObject* parent, Vec2 center, Vec2 size) {
  const AvatarSlots slots = StackedAvatar(engine, name, parent, center, size);
  auto& view = slots.root->AddComponent<View>();
  view.cbody = slots.body;
  view.cface = slots.face;
  view.chair = slots.hair;
  view.ckit = slots.kit;
  return view;
}
// A random avatar from the catalogue's lists on a random background colour of
// the scene's camera, under the object `name`.
void AddRandomAvatar(Engine& engine, const std::string& name, GameObject* parent, Vec2 center, Vec2 size);
// An option button of the pickers and the shop: its own image is its frame,
// then `pictures` child images of the given sizes, offset from its centre.
struct OptionPicture {
  std::string suffix;  // the child is named <button name><suffix>
  Vec2 size;
  Vec2 offset{};
  Sprite sprite{};  // what it shows until set
  int layer = 0;
};
GameObject& OptionButton(Engine& engine, const std::string& name, GameObject* parent, Vec2 size,
                         const std::vector<OptionPicture>& pictures);
// A camera named "Main Camera" for a screen with no table.
void AddScreenCamera(Engine& engine);

// Hides one button of a pair and shows the other.
void Toggle(Button& hide, Button& show);

}  // namespace qf::scene_parts
