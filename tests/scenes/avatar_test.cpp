// The avatar screen as a player meets it: the pickers, the live avatar, the
// previews and the random decoration.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "content/art.h"
#include "platform/physics.h"
#include "profile/random_sample.h"
#include "scenes/scene_parts.h"
#include "support/scene_driver.h"

namespace qf {
namespace {

// Drives the avatar scene through a scene driver, finding widgets by names built from a part's
// key: "Avatar" + key, key + "Preview", key + index for an option's button and frame, and that
// name + "Picture" for its image. One table pairs each key, which is also its key in the store,
// with a sprite list and its length, and the tests loop over it. Fixture tests start with the
// scene already open; a test that must fill the store first, or open another scene, builds its own
// driver.
struct PartCase {
  std::string key;
  std::string list;
  int count;
};
const std::vector<PartCase> kParts = {{"Body", "body", art::kBodyCount},
                                      {"Face", "face", art::kFaceCount},
                                      {"Hair", "hair", art::kHairCount},
                                      {"Kit", "kit", art::kKitCount}};

const Sprite kNormal = scene_parts::kOptionFrame;
const Sprite kSelected = scene_parts::kSelectedFrame;

class AvatarScreen : public ::testing::Test {
 protected:
  void SetUp() override { screen.Open("Avatar"); }

  // Adds one for each option drawn with the selected frame. A result of 1 shows the old choice
  // lost its frame as the new one gained it.
  int Framed(const PartCase& part) const {
    int framed = 0;
    for (int i = 0; i < part.count; ++i) framed += screen.SpriteOf(part.key + std::to_string(i)) == kSelected;
    return framed;
  }

  test::SceneDriver screen;
};

TEST_F(AvatarScreen, FreshProfileShowsOptionZeroOfEveryPartWithOneButtonPerOptionAndOptionZeroFramed) {
  for (const PartCase& part : kParts) {
    SCOPED_TRACE(part.key);
    EXPECT_EQ(screen.SpriteOf("Avatar" + part.key), (Sprite{part.list, 0}));
    EXPECT_EQ(screen.SpriteOf(part.key + "Preview"), (Sprite{part.list, 0}));
    for (int i = 0; i < part.count; ++i) {
      const std::string option = part.key + std::to_string(i);
      ASSERT_TRUE(screen.Shown(option)) << option;
      EXPECT_EQ(screen.SpriteOf(option + "Picture"), (Sprite{part.list, i}));
      EXPECT_EQ(screen.SpriteOf(option), i == 0 ? kSelected : kNormal);
    }
    // Valid indexes end at count - 1, so a button named with count itself would be one too many.
    EXPECT_EQ(screen.Object(part.key + std::to_string(part.count)), nullptr);
  }
}

TEST_F(AvatarScreen, ChoosingOptionsStoresAndShowsThemAtOnceAndMovesTheFrame) {
  for (const PartCase& part : kParts) {
    SCOPED_TRACE(part.key);
    // Starts at option 1 because a fresh profile already wears 0. The list needs at least three
    // entries: with two, first and last would be the same button and could not show different
    // frames.
    const std::string first = part.key + "1", last = part.key + std::to_string(part.count - 1);
    ASSERT_TRUE(screen.Click(first));
    ASSERT_TRUE(screen.Click(last));
    // No frame has passed: store, preview and the avatar changed in the press itself.
    EXPECT_EQ(screen.prefs().GetInt(part.key, -1), part.count - 1);
    EXPECT_EQ(screen.SpriteOf(part.key + "Preview"), (Sprite{part.list, part.count - 1}));
    EXPECT_EQ(screen.SpriteOf("Avatar" + part.key), (Sprite{part.list, part.count - 1}));
    EXPECT_EQ(screen.SpriteOf(first), kNormal);
    EXPECT_EQ(screen.SpriteOf(last), kSelected);
    // Pressing the selected one again keeps it selected.
    ASSERT_TRUE(screen.Click(last));
    EXPECT_EQ(screen.SpriteOf(last), kSelected);
    EXPECT_EQ(Framed(part), 1);
  }

  screen.Open("Avatar");  // leave and come back
  for (const PartCase& part : kParts) {
    SCOPED_TRACE(part.key);
    EXPECT_EQ(screen.SpriteOf("Avatar" + part.key), (Sprite{part.list, part.count - 1}));
    EXPECT_EQ(screen.SpriteOf(part.key + "Preview"), (Sprite{part.list, part.count - 1}));
    EXPECT_EQ(screen.SpriteOf(part.key + std::to_string(part.count - 1)), kSelected);  // what is worn
    EXPECT_EQ(Framed(part), 1);
  }
}

TEST(AvatarStoredIndex, OutsideItsListShowsEntryZero) {
  // Just below the list, the first index past its end, and far beyond it.
  for (int stored : {-1, art::kHairCount, 1000}) {
    test::SceneDriver screen;
    // Stored before the scene opens, so opening it meets the bad index.
    screen.prefs().SetInt("Hair", stored);
    screen.Open("Avatar");
    EXPECT_EQ(screen.SpriteOf("AvatarHair"), (Sprite{"hair", 0})) << stored;
    EXPECT_EQ(screen.SpriteOf("HairPreview"), (Sprite{"hair", 0})) << stored;
  }
}

// Every entry of each list, the last included, turns up; the store is never touched.
TEST_F(AvatarScreen, RandomAvatarDrawsEveryEntryAndColourAndStoresNothing) {
  auto* camera = screen.Get<Camera>("Main Camera");
  auto* sample = screen.Get<RandomSample>("RandomAvatar");
  ASSERT_NE(camera, nullptr);
  ASSERT_NE(sample, nullptr);
  // The colours below are read from this camera, so the sampler must be painting the same one.
  ASSERT_EQ(sample->cam, camera);
  const std::size_t mark = screen.Mark();
  std::vector<std::set<int>> drawn(kParts.size());
  std::set<std::vector<float>> colours;
  // Enough presses that a miss is negligible: with ten entries drawn evenly, a given one stays
  // unseen with chance 0.9^300, about 2 in 10^14.
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(screen.Click("Shuffle"));
    for (std::size_t p = 0; p < kParts.size(); ++p) {
      const Sprite s = screen.SpriteOf("RandomAvatar" + kParts[p].key);
      EXPECT_EQ(s.list, kParts[p].list);
      drawn[p].insert(s.index);
    }
    const Color c = camera->backgroundColor;
    colours.insert({c.r, c.g, c.b});
  }
  for (std::size_t p = 0; p < kParts.size(); ++p) {
    EXPECT_EQ(drawn[p].size(), static_cast<std::size_t>(kParts[p].count)) << kParts[p].key;
    // Size alone is not enough: for a count of 3, the indexes 1, 2, 3 also make three, but their
    // largest is 3, not 2.
    EXPECT_EQ(*drawn[p].rbegin(), kParts[p].count - 1) << kParts[p].key;
  }
  // The set merges repeats, so the background entries must differ in red, green or blue for the
  // sizes to match.
  EXPECT_EQ(colours.size(), sample->background.size());
  EXPECT_EQ(screen.StoreWrites(mark), 0);
}

TEST(MenuDecoration, ShowsARandomAvatarToo) {
  test::SceneDriver menu;
  menu.Open("Main");
  // The index is random here, so just the list is checked.
  for (const PartCase& part : kParts) EXPECT_EQ(menu.SpriteOf("RandomAvatar" + part.key).list, part.list);
}

}  // namespace
}  // namespace qf
