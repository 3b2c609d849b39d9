// A software frame drawn only where it changed is the frame drawn whole.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "content/art_files.h"
#include "platform/engine.h"
#include "platform/sdl/frame_painter.h"
#include "platform/sdl/sdl_session.h"
#include "platform/ui.h"
#include "scenes/main_scene.h"
#include "scenes/registry.h"

namespace qf {
namespace {

// Paints every frame; on the frames asked for it paints the same frame again
// whole and keeps both pictures.
class TwiceOnCheck final : public Renderer {
 public:
  // Members are built in the order they are declared, so the surface exists before the renderer
  // that draws into it, and the renderer before the painter. The comma expression sets the logical
  // size before the painter is handed the renderer, so it works in canvas units whatever the
  // surface's height.
  TwiceOnCheck(const ArtSource& art, int width, int height)
      : surface_(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888)),
        renderer_(SDL_CreateSoftwareRenderer(surface_)),
        painter_((SDL_RenderSetLogicalSize(renderer_, kCanvasWidth, kCanvasHeight), renderer_), art) {}
  ~TwiceOnCheck() override {
    // The renderer draws into the surface, so it has to go first.
    SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(surface_);
  }
  void Draw(const DrawList& list, const Engine& engine) override {
    // Only this first paint adds to the count. The repeat below is forced and would hide frames
    // the painter had left alone.
    drew_ += painter_.Paint(list, engine);
    if (!check) return;
    check = false;
    // Copied before the repeat, which paints over the same surface.
    asDrawn = Pixels();
    painter_.Invalidate();
    painter_.Paint(list, engine);
    whole = Pixels();
  }
  bool check = false;
  std::vector<Uint8> asDrawn, whole;
  int drew() const { return drew_; }

 private:
  std::vector<Uint8> Pixels() const {
    const auto* p = static_cast<const Uint8*>(surface_->pixels);
    // Takes whole rows by pitch. At 32 bits a pixel a row is exactly width * 4 bytes, which the
    // test relies on to turn a byte index back into x and y.
    return {p, p + static_cast<std::size_t>(surface_->pitch) * static_cast<std::size_t>(surface_->h)};
  }
  SDL_Surface* surface_;
  SDL_Renderer* renderer_;
  FramePainter painter_;
  int drew_ = 0;
};

// The canvas as it is, and letterboxed in a taller picture.
class FrameRedraw : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(FrameRedraw, WhatIsDrawnOnlyWhereItChangedIsTheWholeFrame) {
  SdlSession session(SdlSession::Video::None);
  ASSERT_TRUE(session.ok()) << session.error();
  ArtFiles art{std::string(QF_SOURCE_DIR) + "/content/art"};
  TwiceOnCheck renderer(art, GetParam().first, GetParam().second);
  Engine engine;
  RegisterScenes(engine);
  ASSERT_TRUE(engine.LoadSceneNow(kMainSceneName));
  int checks = 0, frames = 0;
  // The menu with its turning decoration and the logo going, then a match
  // whose cards are dealt and turned.
  for (int frame = 0; frame < 900; ++frame) {
    // Four seconds in. The next compared frame is 241 (241 % 7 == 3), directly after these
    // presses.
    if (frame == 240) {
      engine.FindObject("NameField")->GetComponent<InputField>()->SetText("Alex");
      engine.FindObject("NameConfirm")->GetComponent<Button>()->Press();
      engine.FindObject("Play")->GetComponent<Button>()->Press();
    }
    // Picks frames 3, 10, 17 and so on up to 899, at most 129 pairs of pictures.
    renderer.check = frame % 7 == 3;
    engine.Frame(1.0 / 60, &renderer);
    ++frames;
    if (renderer.asDrawn.empty()) continue;
    ++checks;
    if (renderer.asDrawn != renderer.whole) {
      // The box starts inside out, so the first differing pixel sets all four sides. With 1280
      // pixels a row, byte 5124 is pixel 1281, at x 1, y 1.
      int x0 = 99999, y0 = 99999, x1 = -1, y1 = -1, n = 0;
      for (std::size_t i = 0; i < renderer.whole.size(); i += 4)
        if (std::memcmp(&renderer.whole[i], &renderer.asDrawn[i], 4) != 0) {
          const int x = static_cast<int>(i / 4 % static_cast<std::size_t>(GetParam().first));
          const int y = static_cast<int>(i / 4 / static_cast<std::size_t>(GetParam().first));
          x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y), ++n;
        }
      ADD_FAILURE() << "frame " << frame << ": " << n << " pixels differ in " << x0 << "," << y0 << " .. " << x1 << ","
                    << y1;
      return;
    }
    // An empty picture means nothing new to compare. Left filled, the same pair would be compared
    // and counted again on each frame until the next check.
    renderer.asDrawn.clear();
  }
  EXPECT_GT(checks, 100);
  // A painter that redrew everything each time would pass the comparison above, so at least one
  // frame must have been left alone.
  EXPECT_LT(renderer.drew(), frames) << "every frame was drawn: nothing is left as it was";
}

INSTANTIATE_TEST_SUITE_P(Sizes, FrameRedraw, ::testing::Values(std::pair{1280, 720}, std::pair{1280, 800}),
                         [](const auto& size) {
                           // Test names may hold only letters, digits and underscores, hence
                           // "1280x720".
                           return std::to_string(size.param.first) + "x" + std::to_string(size.param.second);
                         });

}  // namespace
}  // namespace qf
