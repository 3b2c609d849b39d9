#include "scenes/avatar_scene.h"

#include <memory>

#include "content/art.h"
#include "platform/grid_layout.h"
#include "profile/avatar_controller.h"
#include "profile/body_part_button.h"
#include "profile/body_part_system.h"
#include "profile/random_sample.h"
#include "profile/resource_storage.h"
#include "scenes/main_scene.h"
#include "scenes/scene_parts.h"
#include "scenes/widgets.h"

namespace qf {

// Object names, kept stable for scripts and the trace:
//   avatar   "Avatar" with "AvatarBody" "AvatarFace" "AvatarHair" "AvatarKit" (the live avatar)
//   pickers  "BodyPicker" "FacePicker" "HairPicker" "KitPicker", whose children are the option
//            buttons "Body0", "Body1", ..., "Face0", ..., "Hair0", ..., "Kit0", ... (picture child
//            "<option>Picture", and for face, hair and kit the body beneath, "<option>Base");
//            previews "BodyPreview" "FacePreview" "HairPreview" "KitPreview" (and "<part>PreviewBase")
//   other    "RandomAvatar" (the decoration) and its button "Shuffle"; "Back" (loads "Main"),
//            "SoundOff" "SoundOn", "Title", "Main Camera", "Music", "Effects", "Catalogue"

namespace {

using namespace widgets;

constexpr Vec2 kOptionSize{72, 72};
constexpr float kOptionSpacing = 84;
constexpr float kFirstRowY = 170;
constexpr float kRowSpacing = 130;
const Sprite kBaseBody{"body", 0};

struct Part {
  const char* key;    // also the option buttons' names
  const char* title;  // shown beside the row
  const std::vector<Sprite> ResourceStorage::*list;
};

void AddPicker(Engine& e, GameObject& screen, const Part& part, float y, const ResourceStorage& catalogue) {
  const std::string key = part.key;
  Label(e, key + "Title", &screen, {470, y - 42}, {160, 30}, part.title, 24);
  // A face, hair or kit alone is hard to make out: it is shown on the first body.
  const bool onBody = key != "Body";
  if (onBody) Picture(e, key + "PreviewBase", &screen, {470, y + 8}, {84, 84}, kBaseBody).layer = -1;
  Image& preview = Picture(e, key + "Preview", &screen, {470, y + 8}, {84, 84});

  GameObject& row = e.CreateObject(key + "Picker", &screen);
  auto& picker = row.AddComponent<BodyPartSystem>();
  picker.bodyPartKey = key;
  picker.skinSprites = catalogue.*part.list;
  picker.frames = {scene_parts::kOptionFrame, scene_parts::kSelectedFrame};
  picker.skinUI = &preview.gameObject();
  picker.avatarMenu = e.FindObject("Avatar", true);
  // Copies are made in option order, so a count names each after its index.
  auto made = std::make_shared<int>(0);
  picker.skinBase = [key, made, onBody, &row](Engine& engine) -> GameObject& {
    const std::string name = key + std::to_string((*made)++);
    std::vector<scene_parts::OptionPicture> pictures = {{"Picture", {58, 58}}};
    if (onBody) pictures.push_back({"Base", {58, 58}, {}, kBaseBody, -1});
    GameObject& option = scene_parts::OptionButton(engine, name, nullptr, kOptionSize, pictures);
    auto& choice = option.AddComponent<BodyPartButton>();
    choice.bodyPartList = &row;
    auto* press = option.GetComponent<Button>();
    press->Keep(press->onClick.Subscribe([&choice] { choice.SkinSelected(); }));
    return option;
  };
  auto& grid = row.AddComponent<GridLayout>();
  grid.origin = {580, y};
  grid.spacing = {kOptionSpacing, kOptionSpacing};
  grid.columns = 8;
}

}  // namespace

void BuildAvatarScene(Engine& engine) {
  scene_parts::AddCatalogue(engine);
  scene_parts::AddSound(engine);
  scene_parts::AddScreenCamera(engine);
  const auto& catalogue = *engine.FindObjectOfType<ResourceStorage>(true);

  GameObject& screen = engine.CreateObject("AvatarScreen");
  Label(engine, "Title", &screen, {640, 50}, {600, 64}, "Your avatar", 48).bold = true;
  scene_parts::SceneButton(engine, "Back", &screen, {80, 40}, {120, 52}, "Back", kMainSceneName);
  scene_parts::AddSoundSwitch(engine, &screen, {1220, 40});

  Box(engine, "AvatarCard", &screen, {200, 300}, {300, 340}, scene_parts::kPanel).layer = -1;
  scene_parts::AddAvatarView<AvatarController>(engine, "Avatar", &screen, {200, 300}, {280, 280});

  const Part parts[] = {{"Body", "Body", &ResourceStorage::body},
                        {"Face", "Face", &ResourceStorage::face},
                        {"Hair", "Hair", &ResourceStorage::hair},
                        {"Kit", "Kit", &ResourceStorage::kit}};
  for (int i = 0; i < 4; ++i)
    AddPicker(engine, screen, parts[i], kFirstRowY + kRowSpacing * static_cast<float>(i), catalogue);

  Box(engine, "RandomCard", &screen, {200, 590}, {300, 190}, scene_parts::kPanel).layer = -1;
  Label(engine, "RandomTitle", &screen, {200, 515}, {280, 30}, "Someone at the table", 22);
  scene_parts::AddRandomAvatar(engine, "RandomAvatar", &screen, {140, 600}, {120, 120});
  auto* sample = engine.FindObject("RandomAvatar", true)->GetComponent<RandomSample>();
  Press(engine, "Shuffle", &screen, {275, 600}, {120, 52}, "Shuffle", [sample] { sample->RandomizeCharacter(); });
}

}  // namespace qf
