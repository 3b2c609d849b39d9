// Edges a player meets on the screens around a match, one row each: what the
// player does, then what must hold of the trace (and of the frame) from there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/house_ads/house_adverts.h"
#include "platform/physics.h"
#include "profile/advert_reward.h"
#include "scenes/scene_parts.h"
#include "support/scene_driver.h"

namespace qf {
namespace {

using test::SceneDriver;

struct Edge {
  const char* where;
  // Brings the game to the moment that matters; returns the trace mark from which it is read.
  std::size_t (*play)(SceneDriver&);
  void (*holds)(SceneDriver&, std::size_t from);
};
void PrintTo(const Edge& edge, std::ostream* out) { *out << edge.where; }

// ---- the pause ------------------------------------------------------------------

std::size_t PauseWithACardOnTheTable(SceneDriver& game) {
  game.Open("Main");
  EXPECT_TRUE(game.Click("Play"));
  game.Run(4.8);  // the first card is dealt at 4.5 s and waits for an answer
  EXPECT_EQ(game.Lines("card").size(), 1u);
  const std::size_t from = game.Mark();
  EXPECT_TRUE(game.Click("Pause"));
  game.Frames(1);
  return from;
}

bool Under(const GameObject* o, const std::string& ancestor) {
  for (; o; o = o->parent())
    if (o->name() == ancestor) return true;
  return false;
}

void TheCardCannotBeRead(SceneDriver& game, std::size_t from) {
  // The pause's own rules, as before: the clock stops, the sound goes on.
  const auto scales = game.Lines("timescale", from);
  ASSERT_EQ(scales.size(), 1u);
  EXPECT_EQ(scales[0]["value"], 0);
  EXPECT_TRUE(game.Lines("audiopause", from).empty());
  std::vector<std::string> shown;
  for (const auto& j : game.Lines("active", from))
    if (j["value"] == true) shown.push_back(j["object"]);
  EXPECT_EQ(shown, std::vector<std::string>{"PausePanel"});

  // The card is still on the table, beneath the canvas; the panel must hide all of it.
  const GameObject* card = game.Object("Card1");
  ASSERT_TRUE(card && card->activeInHierarchy());
  const auto* face = card->GetComponent<SpriteRenderer>();
  ASSERT_TRUE(face && face->flat);
  std::vector<Vec2> corners;
  for (float x : {-0.5f, 0.5f})
    for (float z : {-0.5f, 0.5f}) {
      const Vec3 corner = card->TransformPoint({x * face->size.x, 0, z * face->size.y});
      const auto onScreen = game.engine->mainCamera()->WorldToScreenPoint(corner);
      ASSERT_TRUE(onScreen.has_value());
      corners.push_back(game.engine->ScreenToCanvas(*onScreen));
    }
  const DrawList& frame = game.engine->BuildDrawList();
  bool listed = false;
  for (const SceneSprite& s : frame.sprites) listed |= &s.sprite->gameObject() == card;
  EXPECT_TRUE(listed) << "the card is not drawn at all: the check would prove nothing";
  auto inside = [](const CanvasRect& r, Vec2 p) {
    return std::abs(p.x - r.center.x) * 2 < r.size.x && std::abs(p.y - r.center.y) * 2 < r.size.y;
  };
  std::size_t cover = frame.canvas.size();
  for (std::size_t i = 0; i < frame.canvas.size(); ++i) {
    const CanvasItem& item = frame.canvas[i];
    if (item.kind != WidgetKind::Panel || !Under(&item.widget->gameObject(), "PausePanel")) continue;
    const bool overCard = std::all_of(corners.begin(), corners.end(), [&](Vec2 c) { return inside(item.rect, c); });
    if (overCard && static_cast<const Panel*>(item.widget)->background.a >= 1) cover = i;
  }
  ASSERT_LT(cover, frame.canvas.size()) << "nothing opaque of the pause lies over the card";
  for (std::size_t i = cover; i < frame.canvas.size(); ++i)
    EXPECT_TRUE(Under(&frame.canvas[i].widget->gameObject(), "PausePanel"))
        << frame.canvas[i].widget->gameObject().name() << " is drawn over the pause";
}

// ---- the music after an advert ----------------------------------------------------

// Not the scene's own level nor 1: the level the player had, wherever it came from.
constexpr float kLevelBefore = 0.35f;

std::size_t WatchAnAdvert(SceneDriver& game, const char* scene, const char* button) {
  game.Open(scene);
  game.Run(1.0);  // loaded
  AudioSource* music = FindMusicSource(*game.engine);
  EXPECT_NE(music, nullptr);
  if (music) music->SetVolume(kLevelBefore);
  const std::size_t from = game.Mark();
  EXPECT_TRUE(game.Click(button));
  game.Run(5.5);  // watched to the end
  if (game.Shown("AdClose")) {
    EXPECT_TRUE(game.Click("AdClose"));
  }
  game.Frames(2);
  EXPECT_GT(game.prefs().GetInt("MyCoins", 0), 0) << "no reward: the advert did not run";
  return from;
}

void TheMusicComesBackAtItsLevel(SceneDriver& game, std::size_t from) {
  EXPECT_EQ(game.Volumes(from), (std::vector<float>{0, kLevelBefore}));
  AudioSource* music = FindMusicSource(*game.engine);
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(music->volume(), kLevelBefore);
}

// ---- the avatar editor ------------------------------------------------------------

// The option of each part that the trace shows taking the selected frame.
std::set<std::string> Marked(const SceneDriver& game, std::size_t from) {
  const Sprite selected = scene_parts::kSelectedFrame;
  std::set<std::string> marked;
  for (const auto& j : game.Lines("image", from))
    if (j["list"] == selected.list && j["index"] == selected.index) marked.insert(j["object"]);
  return marked;
}

void ExpectMarked(const SceneDriver& game, std::size_t from, const std::set<std::string>& options) {
  EXPECT_EQ(Marked(game, from), options);
  const Sprite selected = scene_parts::kSelectedFrame;
  for (const std::string& option : options) {
    const Sprite drawn = game.SpriteOf(option);
    EXPECT_EQ(std::pair(drawn.list, drawn.index), std::pair(selected.list, selected.index)) << option;
  }
}

std::size_t OpenTheAvatarWithAStoredOutfit(SceneDriver& game) {
  for (const auto& [key, index] : {std::pair{"Body", 2}, {"Face", 4}, {"Hair", 5}, {"Kit", 3}})
    game.prefs().SetInt(key, index);
  const std::size_t from = game.Mark();
  game.Open("Avatar");
  return from;
}

std::size_t OpenTheAvatarWithAPartOutsideItsList(SceneDriver& game) {
  game.prefs().SetInt("Hair", 1000);  // drawn as entry 0
  const std::size_t from = game.Mark();
  game.Open("Avatar");
  return from;
}

const Edge kEdges[] = {
    {"pause during a timed match", PauseWithACardOnTheTable, TheCardCannotBeRead},
    {"the music after the shop's advert", [](SceneDriver& g) { return WatchAnAdvert(g, "Shop", "WatchAd"); },
     TheMusicComesBackAtItsLevel},
    {"the music after the menu's advert", [](SceneDriver& g) { return WatchAnAdvert(g, "Main", "MenuWatchAd"); },
     TheMusicComesBackAtItsLevel},
    {"the avatar editor on opening", OpenTheAvatarWithAStoredOutfit,
     [](SceneDriver& g, std::size_t from) {
       ExpectMarked(g, from, {"Body2", "Face4", "Hair5", "Kit3"});
     }},
    {"the avatar editor with a part outside its list", OpenTheAvatarWithAPartOutsideItsList,
     [](SceneDriver& g, std::size_t from) {
       ExpectMarked(g, from, {"Body0", "Face0", "Hair0", "Kit0"});
     }},
};

class ScreenEdges : public ::testing::TestWithParam<Edge> {};

TEST_P(ScreenEdges, HoldsAsThePlayerMeetsIt) {
  SceneDriver game(EngineServices{.seed = 1, .adverts = std::make_unique<HouseAdverts>()});
  const std::size_t from = GetParam().play(game);
  GetParam().holds(game, from);
}

INSTANTIATE_TEST_SUITE_P(Rows, ScreenEdges, ::testing::ValuesIn(kEdges), [](const auto& row) {
  std::string name;
  for (const char* c = row.param.where; *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c)))
      name += *c;
    else if (*c == ' ')
      name += '_';
  return name;
});

}  // namespace
}  // namespace qf
