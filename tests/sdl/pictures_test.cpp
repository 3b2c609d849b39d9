// The frames the software renderer draws of the real "Main" scene.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "content/art.h"
#include "content/art_files.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/sdl/offscreen_renderer.h"
#include "platform/sdl/sdl_session.h"
#include "platform/sdl/text_painter.h"
#include "platform/ui.h"
#include "scenes/main_scene.h"
#include "scenes/registry.h"
#include "support/colour_vision.h"

namespace qf {
namespace {

using vision::View;

// Runs the real scene through an offscreen software renderer at a fixed 60 frames a second, then
// reads colours back from the surface to see whether the figures can be told apart, in normal and
// simulated colour-blind sight. The palette and the simulation are also tested alone, without
// drawing. The remaining tests go through the art source directly, rasterising each catalogue
// entry and looking up each emoji in the font. Tests on the fixture share one engine and renderer,
// and a step such as a click shows in the surface only after further frames are run.
constexpr double kFrame = 1.0 / 60;

vision::Rgb Rgb(Color c) { return {c.r, c.g, c.b}; }

class Pictures : public ::testing::Test {
 protected:
  Pictures() : art(std::string(QF_SOURCE_DIR) + "/content/art") {
    RegisterScenes(engine);
    // A constructor cannot use the ASSERT macros, which return from the function, so a scene that
    // fails to load is reported and the test still goes on.
    EXPECT_TRUE(engine.LoadSceneNow(kMainSceneName));
  }
  void Run(double seconds) {
    // Rounded to whole frames, so 3.5 seconds is 210 frames and 1.5 is 90. Plain truncation could
    // lose a frame to a product just under a whole number.
    for (int i = 0; i < static_cast<int>(std::lround(seconds * 60)); ++i) engine.Frame(kFrame, &renderer);
  }
  void Click(const char* name) {
    GameObject* o = engine.FindObject(name);
    // A failed ASSERT leaves only this helper. The calling test carries on with its next line.
    ASSERT_TRUE(o) << name;
    ASSERT_TRUE(o->GetComponent<Button>()->Press()) << name;
  }
  // The median colour of a square of the last frame drawn: the figure's own
  // fill, not its outline or eye.
  vision::Rgb Median(Vec2 at, int half) const {
    SDL_Surface* s = renderer.surface();
    std::vector<float> channel[3];
    // Both ends are included, so a half of 5 reads 11 by 11, or 121 pixels. Nothing is clipped:
    // the whole square must lie inside the surface.
    for (int y = static_cast<int>(at.y) - half; y <= static_cast<int>(at.y) + half; ++y)
      for (int x = static_cast<int>(at.x) - half; x <= static_cast<int>(at.x) + half; ++x) {
        Uint8 rgb[3];
        // The pitch is in bytes and the pixels are read as 32-bit values, so a row is pitch / 4
        // entries long.
        SDL_GetRGB(static_cast<const Uint32*>(s->pixels)[y * s->pitch / 4 + x], s->format, &rgb[0], &rgb[1], &rgb[2]);
        for (int c = 0; c < 3; ++c) channel[c].push_back(rgb[c] / 255.0f);
      }
    vision::Rgb out{};
    for (int c = 0; c < 3; ++c) {
      // Puts the middle value in place without a full sort, at index 60 of 121. Each channel is
      // taken by itself, so the result may be a colour that no single pixel has.
      std::nth_element(channel[c].begin(), channel[c].begin() + channel[c].size() / 2, channel[c].end());
      out[c] = channel[c][channel[c].size() / 2];
    }
    return out;
  }

  // Declared ahead of the renderer so that it is set up first and torn down after it.
  SdlSession session{SdlSession::Video::None};
  ArtFiles art;
  OffscreenRenderer renderer{art, Screenshooter(std::nullopt), OffscreenRenderer::Paint::EveryFrame};
  Engine engine;
};

// Pairs closer than this are hard to tell apart at a glance.
constexpr float kApart = 20;

TEST(FigureColours, StayApartForEveryViewIncludingRedGreenColourBlindness) {
  for (View view : {View::Normal, View::Protanope, View::Deuteranope})
    for (std::size_t i = 0; i < kFigureLooks.size(); ++i)
      for (std::size_t j = i + 1; j < kFigureLooks.size(); ++j)
        EXPECT_GT(vision::Distance(Rgb(kFigureLooks[i].color), Rgb(kFigureLooks[j].color), view), kApart)
            << kFigureLooks[i].name << " / " << kFigureLooks[j].name << " in view " << static_cast<int>(view);
}

TEST(FigureColours, TheSimulationMergesRedAndGreen) {
  // The check above could not fail with a simulation that changes nothing.
  const vision::Rgb red{0.8f, 0.3f, 0.2f}, green{0.45f, 0.5f, 0.2f};
  EXPECT_GT(vision::Distance(red, green, View::Normal), 30);
  // Both limits for the simulated views are no higher than kApart, so this pair would fail the
  // test above in either of them.
  EXPECT_LT(vision::Distance(red, green, View::Deuteranope), 12);
  EXPECT_LT(vision::Distance(red, green, View::Protanope), 20);
}

TEST_F(Pictures, TheFiguresAsDrawnOnTheTableDifferUnderColourBlindViews) {
  ASSERT_TRUE(renderer.ok() && session.ok());
  Run(3.5);  // the launch logo has gone
  engine.FindObject("NameField")->GetComponent<InputField>()->SetText("Alex");
  Click("NameConfirm");
  Click("Play");
  Run(1.5);  // the camera has come down to the table
  const Camera* camera = engine.mainCamera();
  ASSERT_TRUE(camera);
  std::vector<vision::Rgb> seen;
  for (const auto& look : kFigureLooks) {
    GameObject* figure = engine.FindObject(look.name);
    ASSERT_TRUE(figure) << look.name;
    // The figure's place in the world is turned into a point on the screen, which Median then uses
    // directly as a pixel position.
    const auto at = camera->WorldToScreenPoint(figure->GetComponent<Collider>()->WorldCenter());
    ASSERT_TRUE(at) << look.name;
    // Kept in the order of kFigureLooks, since the failure message below takes its names from
    // there by the same index.
    seen.push_back(Median(*at, 5));
  }
  for (View view : {View::Normal, View::Protanope, View::Deuteranope})
    for (std::size_t i = 0; i < seen.size(); ++i)
      for (std::size_t j = i + 1; j < seen.size(); ++j)
        EXPECT_GT(vision::Distance(seen[i], seen[j], view), kApart)
            << kFigureLooks[i].name << " / " << kFigureLooks[j].name << " in view " << static_cast<int>(view);
}

TEST_F(Pictures, EveryCataloguePictureIsDrawnFromItsArt) {
  // Every entry the scenes can name has an SVG that rasterises.
  const std::pair<const char*, int> lists[] = {
      {"art", art::kPictureCount}, {"figures", 5},          {"body", art::kBodyCount},    {"face", art::kFaceCount},
      {"hair", art::kHairCount},   {"kit", art::kKitCount}, {"frames", art::kFrameCount}, {"emojis", art::kEmojiCount}};
  for (const auto& [list, count] : lists)
    for (int i = 0; i < count; ++i) {
      const Sprite sprite{list, i};
      const std::string svg = art.Svg(sprite);
      ASSERT_FALSE(svg.empty()) << list << " " << i;
      // The stream reads the string's own bytes without copying them, so svg must stay alive until
      // the stream is closed.
      SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), static_cast<int>(svg.size()));
      SDL_Surface* s = IMG_LoadSizedSVG_RW(rw, 64, 64);
      // The SVG loader leaves the stream open, so it is closed here, before the ASSERT can leave
      // the test.
      SDL_RWclose(rw);
      ASSERT_TRUE(s) << list << " " << i;
      SDL_FreeSurface(s);
    }
  // One past the last index, and a list that does not exist, give an empty string.
  EXPECT_TRUE(art.Svg({"body", art::kBodyCount}).empty());
  EXPECT_TRUE(art.Svg({"nowhere", 0}).empty());
}

TEST_F(Pictures, TheEightyEmojiAreDistinctAndInTheColourEmojiFont) {
  const FontFiles fonts;
  TTF_Font* font = TTF_OpenFont(fonts.emoji.c_str(), 109);
  if (!font) GTEST_SKIP() << "no colour emoji font at " << fonts.emoji << " (the drawn fallback is used)";
  std::set<char32_t> seen;
  for (int i = 0; i < art::kEmojiCount; ++i) {
    // Emoji lie largely above U+FFFF, so the code point and the glyph query are both the 32-bit
    // kind.
    const char32_t cp = art.Emoji({"emojis", i});
    EXPECT_TRUE(seen.insert(cp).second) << "emoji " << i << " twice";
    EXPECT_TRUE(TTF_GlyphIsProvided32(font, cp)) << "emoji " << i << " U+" << std::hex << static_cast<unsigned>(cp);
  }
  TTF_CloseFont(font);
  // Zero stands for no emoji, both past the end of the list and for a sprite from another list.
  EXPECT_EQ(art.Emoji({"emojis", art::kEmojiCount}), 0u);
  EXPECT_EQ(art.Emoji({"body", 0}), 0u);
}

}  // namespace
}  // namespace qf
