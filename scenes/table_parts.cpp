/*
 * Builds table pieces out of objects, pictures and animation clips, but starts none of the clips.
 * The board does the most: it goes through the figure looks by index and gives every figure its
 * picture, collider, clips and pick mark before handing it to the caller's `dress`. Marks and late
 * labels begin hidden, and the pick mark component holds pointers to both.
 */
#include "scenes/table_parts.h"

#include "content/art.h"
#include "match/pick_mark.h"
#include "platform/animation.h"
#include "platform/physics.h"
#include "scenes/offline_table.h"
#include "scenes/widgets.h"

namespace qf::table_parts {

namespace {

constexpr float kSlotSpacing = 1.1f;
constexpr float kSlotZ = 0.9f;

// Grows to `peak` at 40 percent of the time, then returns to full size: 0.6 s and 1.5 reach 1.5 at
// 0.24 s. Callers that want a pop overwrite the first key, so it must remain the start.
AnimationClip Pulse(const char* name, float seconds, float peak) {
  AnimationClip c;
  c.name = name;
  c.length = seconds;
  c.scale = {{0, {1, 1, 1}}, {seconds * 0.4f, {peak, peak, peak}}, {seconds, {1, 1, 1}}};
  return c;
}

// A quick shake from side to side, ending where it began.
AnimationClip Shake() {
  AnimationClip c;
  c.name = "Wrong";
  c.length = 0.4f;
  c.position = {{0, {0, 0, 0}},          {0.05f, {-0.1f, 0, 0}}, {0.15f, {0.1f, 0, 0}},
                {0.25f, {-0.08f, 0, 0}}, {0.33f, {0.05f, 0, 0}}, {0.4f, {0, 0, 0}}};
  c.euler = {{0, {0, 0, 0}}, {0.1f, {0, 0, 8}}, {0.2f, {0, 0, -8}}, {0.3f, {0, 0, 5}}, {0.4f, {0, 0, 0}}};
  return c;
}

// "<figure>Late", a pill that pops in with "Too late" on it ("<figure>LateText"),
// hidden until a tap comes after the round was decided; its place is the pick
// mark's to set.
GameObject& LateLabel(Engine& e, GameObject& figure) {
  constexpr Color kAmber{0.96f, 0.55f, 0.12f, 0.95f};
  Panel& pill = widgets::Box(e, figure.name() + "Late", &figure, {}, {132, 40}, kAmber);
  pill.cornerRadius = 20;
  Text& word = widgets::Label(e, figure.name() + "LateText", &pill.gameObject(), {}, {124, 36}, kTooLate, 24);
  word.bold = true;
  AnimationClip pop = Pulse("Late", 0.3f, 1.2f);
  // Opens at 0.3, overshoots to 1.2 at 0.12 s and settles at 1.
  pop.scale.front().value = {0.3f, 0.3f, 0.3f};
  pill.gameObject().AddComponent<Animation>().clips = {pop};
  pill.gameObject().SetActive(false);
  return pill.gameObject();
}

// "<figure>Mark" over the figure's head, hidden until the player picks it.
void AddPickMark(Engine& e, GameObject& figure) {
  GameObject& mark = e.CreateObject(figure.name() + "Mark", &figure);
  mark.SetLocalPosition({0.3f, 1.0f, 0});
  auto& image = mark.AddComponent<SpriteRenderer>();
  image.size = {0.56f, 0.56f};
  image.SetSprite(art::Of(art::kRightMark));
  // These belong to the mark's Animation; the figure's own has a different clip that is also
  // called "Wrong", the shake.
  AnimationClip right = Pulse("Right", 0.35f, 1.3f), wrong = Pulse("Wrong", 0.35f, 1.3f);
  right.scale.front().value = wrong.scale.front().value = {0.2f, 0.2f, 0.2f};  // pops in from small
  mark.AddComponent<Animation>().clips = {right, wrong};
  mark.SetActive(false);
  auto& pick = figure.AddComponent<PickMark>();
  pick.mark = &mark;
  pick.right = art::Of(art::kRightMark);
  pick.wrong = art::Of(art::kWrongMark);
  pick.late = &LateLabel(e, figure);
}

}  // namespace

void Felt(Engine& e, GameObject* parent) {
  auto& look = e.CreateObject("Table", parent).AddComponent<SpriteRenderer>();
  look.SetSprite(art::Of(art::kTable));
  look.flat = true;
  look.size = {7.5f, 4.5f};
}

std::vector<FigureInfo> FigureInfos() {
  std::vector<FigureInfo> infos;
  // The place in the list is the figure's index, the same one that picks its picture here and in
  // Board.
  for (std::size_t i = 0; i < kFigureLooks.size(); ++i)
    infos.push_back({kFigureLooks[i].name, kFigureLooks[i].color, art::Figure(static_cast<int>(i))});
  return infos;
}

GameObject& CardBody(Engine& e, float scale) {
  GameObject& card = e.CreateObject("Card");
  // The scale is on the root, so the children grow with it: at 2.5 the 0.75 face measures 1.875
  // and a 0.28 holder 0.7.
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
    // Both holders' overlays have this name, so look for one under its holder, not by name alone.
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
    // Five slots stand at -2.2, -1.1, 0, 1.1 and 2.2; the 2.0 centres exactly five, so another
    // number of figures needs another offset.
    slot.SetLocalPosition({(static_cast<float>(i) - 2.0f) * kSlotSpacing, 0, kSlotZ});
    // The slot holds the place and the figure stays at its origin, so the hop and the shake, whose
    // keys begin and end at zero, work alike in every slot.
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
    figure.AddComponent<Animation>().clips = {hop, Shake()};
    AddPickMark(e, figure);
    // Last, so that `dress` finds the collider, clips and PickMark in place. It must not be empty,
    // since calling an empty std::function throws.
    dress(figure);
  }
  return board;
}

Image& Emoji(Engine& e, std::string name, GameObject* parent, Vec2 center) {
  Image& image = widgets::Picture(e, std::move(name), parent, center, {72, 72});
  auto& clips = image.gameObject().AddComponent<Animation>();
  // At the peaks the 72 picture measures 108 after 0.24 s and about 158 after 0.6 s.
  clips.clips = {Pulse("EmojiRound", 0.6f, 1.5f), Pulse("EmojiFinal", 1.5f, 2.2f)};
  return image;
}

}  // namespace qf::table_parts
