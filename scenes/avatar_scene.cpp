#include "scenes/avatar_scene.h"

#include <memory>

#include "content/art.h"
#include "platform/arrangement.h"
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
constexpr int kColumns = 8;  // a row holds every option of a part
constexpr float kFirstRowY = 170;
constexpr float kRowSpacing = 130;
const Sprite kBaseBody{"body", 0};

// Where the screen stands on each canvas: sideways the cards on the left and
// the rows of options beside them; upright the two cards side by side at the
// top, each row beneath them a block of its own, its preview and title over its
// options. A card's parts move with it.
constexpr Spot kAvatarCardSpot{{200, 300}, {190, 270}};
constexpr Spot kRandomCardSpot{{200, 590}, {530, 270}};
constexpr float kFirstBlockY = 470, kBlockSpacing = 190;
constexpr float kRandomTitleSize = 22, kUprightRandomTitleSize = 24;

struct RowSpots {
  Spot title, preview, options;  // options: the first option's centre
};
RowSpots RowAt(int i) {
  const float y = kFirstRowY + kRowSpacing * static_cast<float>(i);
  const float top = kFirstBlockY + kBlockSpacing * static_cast<float>(i);
  return {{{470, y - 42}, {250, top + 42}}, {{470, y + 8}, {102, top + 42}}, {{580, y}, {66, top + 136}}};
}

struct Part {
  const char* key;    // also the option buttons' names
  const char* title;  // shown beside the row
  const std::vector<Sprite> ResourceStorage::*list;
};

void AddPicker(Engine& e, GameObject& screen, Arrangement& arrangement, const Part& part, const RowSpots& at,
               const ResourceStorage& catalogue) {
  const std::string key = part.key;
  Text& title = Label(e, key + "Title", &screen, at.title.sideways, {160, 30}, part.title, 24);
  arrangement.Move(title.gameObject(), at.title.sideways, at.title.upright);
  // A face, hair or kit alone is hard to make out: it is shown on the first body.
  const bool onBody = key != "Body";
  if (onBody) {
    Image& base = Picture(e, key + "PreviewBase", &screen, at.preview.sideways, {84, 84}, kBaseBody);
    base.layer = -1;
    arrangement.Move(base.gameObject(), at.preview.sideways, at.preview.upright);
  }
  Image& preview = Picture(e, key + "Preview", &screen, at.preview.sideways, {84, 84});
  arrangement.Move(preview.gameObject(), at.preview.sideways, at.preview.upright);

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
  grid.origin = at.options.sideways;
  grid.spacing = {kOptionSpacing, kOptionSpacing};
  grid.columns = kColumns;
  arrangement.LineUp(grid, {at.options.sideways, kColumns}, {at.options.upright, kColumns});
}

}  // namespace

void BuildAvatarScene(Engine& engine) {
  scene_parts::AddCatalogue(engine);
  scene_parts::AddSound(engine);
  scene_parts::AddScreenCamera(engine);
  const auto& catalogue = *engine.FindObjectOfType<ResourceStorage>(true);

  GameObject& screen = engine.CreateObject("AvatarScreen");
  auto& arrangement = screen.AddComponent<Arrangement>();
  scene_parts::AddScreenTop(engine, screen, arrangement, "Your avatar", kMainSceneName);

  Panel& avatarCard = Box(engine, "AvatarCard", &screen, kAvatarCardSpot.sideways, {300, 340}, scene_parts::kPanel);
  avatarCard.layer = -1;
  auto& avatar =
      scene_parts::AddAvatarView<AvatarController>(engine, "Avatar", &screen, kAvatarCardSpot.sideways, {280, 280});
  for (GameObject* part : {&avatarCard.gameObject(), &avatar.gameObject()})
    arrangement.Move(*part, kAvatarCardSpot.sideways, kAvatarCardSpot.upright);

  const Part parts[] = {{"Body", "Body", &ResourceStorage::body},
                        {"Face", "Face", &ResourceStorage::face},
                        {"Hair", "Hair", &ResourceStorage::hair},
                        {"Kit", "Kit", &ResourceStorage::kit}};
  for (int i = 0; i < 4; ++i) AddPicker(engine, screen, arrangement, parts[i], RowAt(i), catalogue);

  Panel& randomCard = Box(engine, "RandomCard", &screen, kRandomCardSpot.sideways, {300, 190}, scene_parts::kPanel);
  randomCard.layer = -1;
  Text& randomTitle =
      Label(engine, "RandomTitle", &screen, {200, 515}, {280, 30}, "Someone at the table", kRandomTitleSize);
  arrangement.Letter(randomTitle, kRandomTitleSize, kUprightRandomTitleSize);
  scene_parts::AddRandomAvatar(engine, "RandomAvatar", &screen, {140, 600}, {120, 120});
  GameObject& randomAvatar = *engine.FindObject("RandomAvatar", true);
  auto* sample = randomAvatar.GetComponent<RandomSample>();
  Button& shuffle =
      Press(engine, "Shuffle", &screen, {275, 600}, {120, 52}, "Shuffle", [sample] { sample->RandomizeCharacter(); });
  for (GameObject* part : {&randomCard.gameObject(), &randomTitle.gameObject(), &shuffle.gameObject(), &randomAvatar})
    arrangement.Move(*part, kRandomCardSpot.sideways, kRandomCardSpot.upright);
}

}  // namespace qf
