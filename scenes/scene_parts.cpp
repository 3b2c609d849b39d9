/*
 * Builds the pieces that scenes have in common: the sprite catalogue, the audio objects, the sound
 * switch, a screen's top row, layered avatars and option buttons. Some pieces find others through
 * the engine, by component type or object name, so the order of calls matters. The catalogue has
 * to exist before a random avatar is added, and the music before the sound switch; otherwise the
 * avatar gets no sprites and the switch no music to mute. The switch in turn has to exist before
 * it is arranged, because its buttons are looked up by name and used without a check.
 */
#include "scenes/scene_parts.h"

#include "content/art.h"
#include "content/sounds.h"
#include "menus/load_scene.h"
#include "platform/arrangement.h"
#include "platform/physics.h"
#include "profile/random_sample.h"
#include "profile/resource_storage.h"
#include "scenes/widgets.h"
#include "sound/fx_controller.h"
#include "sound/music_controller.h"

namespace qf::scene_parts {

void AddCatalogue(Engine& e) {
  auto& catalogue = e.CreateObject("Catalogue").AddComponent<ResourceStorage>();
  // A sprite is a name and an index counted from 0: a count of 3 gives {name, 0}, {name, 1} and
  // {name, 2}. The lists are filled in that order, so a sprite's place in its list equals its
  // index.
  auto fill = [](std::vector<Sprite>& list, const char* name, int count) {
    for (int i = 0; i < count; ++i) list.push_back({name, i});
  };
  fill(catalogue.emojis, "emojis", art::kEmojiCount);
  fill(catalogue.body, "body", art::kBodyCount);
  fill(catalogue.face, "face", art::kFaceCount);
  fill(catalogue.hair, "hair", art::kHairCount);
  fill(catalogue.kit, "kit", art::kKitCount);
}

void AddSound(Engine& e) {
  GameObject& music = e.CreateObject("Music");
  music.AddComponent<AudioSource>("music").SetVolume(0.6f);
  auto& player = music.AddComponent<MusicController>();
  // The title also names the audio clip, so changing it changes which clip is asked for.
  auto song = [](const char* title, float volume) { return Song{title, "Quick Five", volume, AudioClip{title}}; };
  // The tracks are synthesised at the same level; these volumes are the mix.
  player.introSong = song(sounds::kIntro, 0.6f);
  player.backgroundSongs = {song(sounds::kBackground[0], 0.5f), song(sounds::kBackground[1], 0.55f),
                            song(sounds::kBackground[2], 0.5f)};
  player.victorySong = song(sounds::kVictory, 0.7f);
  player.defeatedSong = song(sounds::kDefeat, 0.6f);

  GameObject& effects = e.CreateObject("Effects");
  effects.AddComponent<AudioSource>("fx");
  effects.AddComponent<FXController>().fxClips = {
      {"FlipCard", 0.7f, AudioClip{sounds::kFlipCard}},
      {"Correct", 0.9f, AudioClip{sounds::kCorrect}},
      {"Error", 0.8f, AudioClip{sounds::kError}},
  };
}

void Toggle(Button& hide, Button& show) {
  hide.gameObject().SetActive(false);
  show.gameObject().SetActive(true);
}

// Two buttons share one spot and just one is active at a time. The stored `sound_on` picks the
// first: at 1, also the default when nothing is stored, "SoundOn" is hidden and the "Mute" button
// shows; at 0 it is the reverse.
void AddSoundSwitch(Engine& e, GameObject* parent, Vec2 at) {
  auto* music = e.FindObjectOfType<MusicController>(true);
  Button& soundOff = widgets::Press(e, "SoundOff", parent, at, {80, 52}, "Mute", {});
  Button& soundOn = widgets::Press(e, "SoundOn", parent, at, {80, 52}, "Sound", {});
  // `music` is a local pointer, so it is captured by value; captured by reference it would dangle
  // once this function returns. The buttons are references to components in the scene, which
  // outlive the call.
  soundOff.Keep(soundOff.onClick.Subscribe([&, music] {
    if (music) music->Mute();
    Toggle(soundOff, soundOn);
  }));
  soundOn.Keep(soundOn.onClick.Subscribe([&, music] {
    if (music) music->Unmute();
    Toggle(soundOn, soundOff);
  }));
  (e.prefs().GetInt("sound_on", 1) == 0 ? soundOff : soundOn).gameObject().SetActive(false);
}

// Both buttons get the same places, the hidden one too, so that a press swaps them without a jump.
// Each keeps its own size on both canvases.
void ArrangeSoundSwitch(Engine& e, Arrangement& arrangement, Vec2 sideways, Vec2 upright) {
  for (const char* name : {"SoundOff", "SoundOn"}) {
    Widget& button = *e.FindObject(name, true)->GetComponent<Button>();
    arrangement.Place(button, {sideways, button.size}, {upright, button.size});
  }
}

void AddScreenTop(Engine& e, GameObject& screen, Arrangement& arrangement, std::string title, std::string backTo) {
  constexpr Vec2 kTitleAt{640, 50}, kTitleSize{600, 64};
  // Upright the title spans x 160 to 560. "Back", which stays at the same place on both canvases,
  // ends at 140, and the sound switch begins at 620, so a title more than 40 wider would touch
  // "Back".
  constexpr Vec2 kUprightTitleAt{360, 44}, kUprightTitleSize{400, 64};  // between Back and the sound switch
  constexpr Vec2 kSoundSwitchAt{1220, 40}, kUprightSoundSwitchAt{660, 44};
  Text& label = widgets::Label(e, "Title", &screen, kTitleAt, kTitleSize, std::move(title), 48);
  label.bold = true;
  arrangement.Place(label, {kTitleAt, kTitleSize}, {kUprightTitleAt, kUprightTitleSize});
  SceneButton(e, "Back", &screen, {80, 40}, {120, 52}, "Back", std::move(backTo));
  AddSoundSwitch(e, &screen, kSoundSwitchAt);
  ArrangeSoundSwitch(e, arrangement, kSoundSwitchAt, kUprightSoundSwitchAt);
}

Button& SceneButton(Engine& e, std::string name, GameObject* parent, Vec2 center, Vec2 size, std::string label,
                    std::string sceneName) {
  Button& button = widgets::Press(e, std::move(name), parent, center, size, std::move(label), {});
  auto& load = button.gameObject().AddComponent<LoadScene>(std::move(sceneName));
  // The handler refers to the LoadScene component on the button's own object, which holds the
  // scene name.
  button.Keep(button.onClick.Subscribe([&load] { load.LoadSpecificScene(); }));
  return button;
}

// The four pictures share one centre and size and are made from the bottom up: body, face, hair,
// kit. They start without a sprite; the caller sets those through the returned slots.
AvatarSlots StackedAvatar(Engine& e, const std::string& name, GameObject* parent, Vec2 center, Vec2 size) {
  AvatarSlots slots;
  slots.root = &e.CreateObject(name, parent);
  // A light card behind the figure, down to the kit's hem: a dark kit or hair
  // stays seen on the dark panels.
  Panel& backdrop = widgets::Box(e, name + "Backdrop", slots.root, center, size, kAvatarBackdrop);
  // The rounding follows the width: an avatar 140 wide gets a radius of 30.8.
  backdrop.cornerRadius = size.x * 0.22f;
  slots.backdrop = &backdrop;
  slots.body = &widgets::Picture(e, name + "Body", slots.root, center, size);
  slots.face = &widgets::Picture(e, name + "Face", slots.root, center, size);
  slots.hair = &widgets::Picture(e, name + "Hair", slots.root, center, size);
  slots.kit = &widgets::Picture(e, name + "Kit", slots.root, center, size);
  return slots;
}

void AddRandomAvatar(Engine& e, const std::string& name, GameObject* parent, Vec2 center, Vec2 size) {
  auto& sample = AddAvatarView<RandomSample>(e, name, parent, center, size);
  if (const auto* catalogue = e.FindObjectOfType<ResourceStorage>(true)) {
    sample.body = catalogue->body;
    sample.face = catalogue->face;
    sample.hair = catalogue->hair;
    sample.kit = catalogue->kit;
  }
  // Deep evening tones, so the light widgets stay readable on each.
  sample.background = {{0.06f, 0.08f, 0.16f, 1},
                       {0.12f, 0.06f, 0.16f, 1},
                       {0.04f, 0.12f, 0.14f, 1},
                       {0.14f, 0.09f, 0.05f, 1},
                       {0.05f, 0.1f, 0.06f, 1}};
}

// The frame is centred on {0, 0}, so a picture's offset serves directly as its centre. The Button
// sits on the frame's own object and takes the frame's size and centre, making the whole frame
// pressable. Pictures are named by adding their suffix to `name`.
GameObject& OptionButton(Engine& e, const std::string& name, GameObject* parent, Vec2 size,
                         const std::vector<OptionPicture>& pictures) {
  Image& frame = widgets::Picture(e, name, parent, {0, 0}, size, kOptionFrame);
  GameObject& button = frame.gameObject();
  auto& press = button.AddComponent<Button>();
  press.size = size;
  press.center = frame.center;
  press.color = {0, 0, 0, 0};  // the frame is its look
  for (const OptionPicture& p : pictures)
    widgets::Picture(e, name + p.suffix, &button, p.offset, p.size, p.sprite).layer = p.layer;
  return button;
}

// Unlike the table's camera, this one is given no position or tilt, only the same background
// colour.
void AddScreenCamera(Engine& e) {
  e.CreateObject("Main Camera").AddComponent<Camera>().backgroundColor = {0.06f, 0.08f, 0.16f, 1};
}

}  // namespace qf::scene_parts
