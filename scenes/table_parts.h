#pragma once
// Pieces that the offline table and the duel build alike: the image catalogue,
// the music and sound effects with the sound switch, the figure board, the card's
// body, emoji images and avatar images.
#include <functional>
#include <string>
#include <vector>

#include "match/figure_info.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace qf::parts {

inline constexpr Color kPanel{0.09f, 0.11f, 0.2f, 0.85f};
inline constexpr Color kDialog{0.12f, 0.14f, 0.26f, 0.97f};  // a panel over the others, nearly opaque
inline constexpr Vec3 kCameraAtTable{0, 5.0f, -4.2f};
inline constexpr float kCameraTilt = 50;  // degrees down

// "Table": the felt under the figures.
void Felt(Engine& e, GameObject* parent);

// One of two buttons in the same place gives way to the other.
void Toggle(Button& hide, Button& show);

// "Catalogue": the image lists.
void AddCatalogue(Engine& e);
// "Music" with its MusicController, and "Effects" with the FXController.
void AddSound(Engine& e);
// The buttons "SoundOff" and "SoundOn" at `center`, one shown as the stored switch says.
void AddSoundSwitch(Engine& e, GameObject* parent, Vec2 center);

// The five figures of the scenes, in figure-index order.
std::vector<FigureInfo> FigureInfos();

// "Card": the card's face and its two figure holders "Holder1" and "Holder2",
// each with its figure-1 overlay "FigureOneMark" (hidden) as its first sub-object.
GameObject& CardBody(Engine& e, float scale);

// "Board" under `parent`, with slots "Slot1".."Slot5" along the table whose
// first sub-objects are the figures, named by figure name, each drawn, with a
// collider and a hop clip "<name>Hop"; `dress` adds the figure's components.
GameObject& Board(Engine& e, GameObject* parent, const std::function<void(GameObject& figure)>& dress);

// An emoji image with the clips "EmojiRound" and "EmojiFinal".
Image& Emoji(Engine& e, std::string name, GameObject* parent, Vec2 center);

struct AvatarImages {
  GameObject* root;
  Image* body;
  Image* face;
  Image* hair;
  Image* kit;
};
// NAME with the part images NAMEBody, NAMEFace, NAMEHair and NAMEKit, stacked.
AvatarImages Avatar(Engine& e, std::string name, GameObject* parent, Vec2 center);

}  // namespace qf::parts
