#include "scenes/table_parts.h"

#include "content/art.h"
#include "sound/fx_controller.h"
#include "sound/music_controller.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "profile/resource_storage.h"
#include "scenes/main_scene.h"
#include "scenes/widgets.h"

namespace qf::parts {

namespace {

using namespace widgets;

constexpr float kSlotSpacing = 1.1f;
constexpr float kSlotZ = 0.9f;

AnimationClip Pulse(const char* name, float seconds, float peak) {
  AnimationClip c;
  c.name = name;
  c.length = seconds;
  c.scale = {{0, {1, 1, 1}}, {seconds * 0.4f, {peak, peak, peak}}, {seconds, {1, 1, 1}}};
  return c;
}

}  // namespace

void Toggle(Button& hide, Button& show) {
  hide.gameObject().SetActive(false);
  show.gameObject().SetActive(true);
}

void Felt(Engine& e, GameObject* parent) {
  auto& look = e.CreateObject("Table", parent).AddComponent<SpriteRenderer>();
  look.SetSprite(art::Of(art::kTable));
  look.flat = true;
  look.size = {7.5f, 4.5f};
}

void AddCatalogue(Engine& e) {
  auto& catalogue = e.CreateObject("Catalogue").AddComponent<ResourceStorage>();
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
  auto song = [](const char* title, float volume) { return Song{title, "Quick Five", volume, AudioClip{title}}; };
  player.introSong = song("Shuffle Up", 0.6f);
  player.backgroundSongs = {song("Quick Hands", 0.5f), song("Five Alive", 0.55f), song("Table Talk", 0.5f)};
  player.victorySong = song("Champion", 0.7f);
  player.defeatedSong = song("Next Time", 0.6f);

  GameObject& effects = e.CreateObject("Effects");
  effects.AddComponent<AudioSource>("fx");
  effects.AddComponent<FXController>().fxClips = {
      {"FlipCard", 0.7f, AudioClip{"FlipCard"}},
      {"Correct", 0.9f, AudioClip{"Correct"}},
      {"Error", 0.8f, AudioClip{"Error"}},
  };
}

void AddSoundSwitch(Engine& e, GameObject* parent, Vec2 center) {
  auto* music = e.FindObjectOfType<MusicController>(true);
  Button& soundOff = Press(e, "SoundOff", parent, center, {80, 52}, "Mute", {});
  Button& soundOn = Press(e, "SoundOn", parent, center, {80, 52}, "Sound", {});
  soundOff.Keep(soundOff.onClick.Subscribe([&soundOff, &soundOn, music] {
    if (music) music->Mute();
    Toggle(soundOff, soundOn);
  }));
  soundOn.Keep(soundOn.onClick.Subscribe([&soundOff, &soundOn, music] {
    if (music) music->Unmute();
    Toggle(soundOn, soundOff);
  }));
  // The stored switch decides which of the two shows.
  (e.prefs().GetInt("sound_on", 1) == 0 ? soundOff : soundOn).gameObject().SetActive(false);
}

std::vector<FigureInfo> FigureInfos() {
  std::vector<FigureInfo> infos;
  for (std::size_t i = 0; i < kFigureLooks.size(); ++i)
    infos.push_back({kFigureLooks[i].name, kFigureLooks[i].color, art::Figure(static_cast<int>(i))});
  return infos;
}

GameObject& CardBody(Engine& e, float scale) {
  GameObject& card = e.CreateObject("Card");
  card.SetLocalScale({scale, scale, scale});
  auto& face = card.AddComponent<SpriteRenderer>();
  face.SetSprite(art::Of(art::kCardFace));
  face.flat = true;
  face.size = {0.75f, 0.75f};
  for (int i = 0; i < 2; ++i) {
    GameObject& holder = e.CreateObject("Holder" + std::to_string(i + 1), &card);
    auto& image = holder.AddComponent<SpriteRenderer>();
    image.flat = true;
    image.size = {0.28f, 0.28f};
    GameObject& mark = e.CreateObject("FigureOneMark", &holder);
    auto& markImage = mark.AddComponent<SpriteRenderer>();
    markImage.SetSprite(art::Of(art::kFigureOneMark));
    markImage.flat = true;
    markImage.size = {0.3f, 0.3f};
    mark.SetActive(false);
  }
  return card;
}

GameObject& Board(Engine& e, GameObject* parent, const std::function<void(GameObject& figure)>& dress) {
  GameObject& board = e.CreateObject("Board", parent);
  for (std::size_t i = 0; i < kFigureLooks.size(); ++i) {
    GameObject& slot = e.CreateObject("Slot" + std::to_string(i + 1), &board);
    slot.SetLocalPosition({(static_cast<float>(i) - 2.0f) * kSlotSpacing, 0, kSlotZ});
    GameObject& figure = e.CreateObject(kFigureLooks[i].name, &slot);
    auto& look = figure.AddComponent<SpriteRenderer>();
    look.SetSprite(art::Figure(static_cast<int>(i)));
    look.SetColor(kFigureLooks[i].color);
    look.size = {0.9f, 0.9f};
    figure.AddComponent<SphereCollider>(0.45f, Vec3{0, 0.45f, 0});
    AnimationClip hop;
    hop.name = std::string(kFigureLooks[i].name) + "Hop";
    hop.length = 0.45f;
    hop.position = {{0, {0, 0, 0}}, {0.2f, {0, 0.35f, 0}}, {0.45f, {0, 0, 0}}};
    figure.AddComponent<Animation>().clips = {hop};
    dress(figure);
  }
  return board;
}

Image& Emoji(Engine& e, std::string name, GameObject* parent, Vec2 center) {
  Image& image = Picture(e, std::move(name), parent, center, {72, 72});
  auto& clips = image.gameObject().AddComponent<Animation>();
  clips.clips = {Pulse("EmojiRound", 0.6f, 1.5f), Pulse("EmojiFinal", 1.5f, 2.2f)};
  return image;
}

AvatarImages Avatar(Engine& e, std::string name, GameObject* parent, Vec2 center) {
  GameObject& avatar = e.CreateObject(std::move(name), parent);
  const Vec2 size{96, 96};
  return {&avatar, &Picture(e, avatar.name() + "Body", &avatar, center, size),
          &Picture(e, avatar.name() + "Face", &avatar, center, size),
          &Picture(e, avatar.name() + "Hair", &avatar, center, size),
          &Picture(e, avatar.name() + "Kit", &avatar, center, size)};
}

}  // namespace qf::parts
