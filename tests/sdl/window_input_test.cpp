// What the window hands the engine's input model: SDL events pushed into a
// window opened on SDL's dummy video driver (no display needed).
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "content/art_files.h"
#include "platform/arrangement.h"
#include "platform/engine.h"
#include "platform/sdl/sdl_window_backend.h"

namespace qf {
namespace {

// Opens a window on the dummy driver for each test, pushes a hand-made SDL event into the queue
// and has the window's event source translate it into a fresh Input, whose fields are then
// checked. The driver setting lasts from SetUp to TearDown, and where no window can be opened the
// test is skipped.
class WindowInput : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string error;
    window = SdlWindowBackend::Open(art, {}, error);
    if (!window) GTEST_SKIP() << "no window on the dummy driver: " << error;
  }
  void TearDown() override {
    window.reset();
    unsetenv("SDL_VIDEODRIVER");
  }
  Input Pump(SDL_Event e) {
    // SDL copies the event into its queue and returns 1 once it is accepted; 0 would mean that a
    // filter dropped it.
    EXPECT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    Input input;
    window->events()->Pump(engine, input);
    return input;
  }
  static SDL_Event Wheel(float y, Uint32 direction) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    // The wheel event carries both a fractional and a whole step count, so both are filled in to
    // agree.
    e.wheel.preciseY = y;
    e.wheel.y = static_cast<Sint32>(y);
    e.wheel.direction = direction;
    return e;
  }

  ArtFiles art{std::string(QF_SOURCE_DIR) + "/content/art"};
  Engine engine;
  std::unique_ptr<SdlWindowBackend> window;
};

TEST_F(WindowInput, TheWheelCountsAwayFromThePlayerWhateverTheSystemsDirection) {
  EXPECT_EQ(Pump(Wheel(2, SDL_MOUSEWHEEL_NORMAL)).wheel, 2);
  // A flipped direction means the system has reversed the sign, so 2 has to come out as -2.
  EXPECT_EQ(Pump(Wheel(2, SDL_MOUSEWHEEL_FLIPPED)).wheel, -2);
}

TEST_F(WindowInput, TheLeftButtonIsThePointerAndOtherButtonsAreNot) {
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 300;
  e.button.y = 200;
  const Input left = Pump(e);
  EXPECT_TRUE(left.pointerWentDown);
  EXPECT_EQ(left.pointer.x, 300);
  EXPECT_EQ(left.pointer.y, 200);
  // Only the button changes; the position and event type stay as they were, so the button alone
  // decides the result.
  e.button.button = SDL_BUTTON_RIGHT;
  EXPECT_FALSE(Pump(e).pointerWentDown);
}

// A finger lands on the view where the mouse does, whatever bars the window's
// shape puts around the 1280x720 view.
TEST_F(WindowInput, AFingerLandsWhereTheMouseDoesWhateverTheLetterbox) {
  struct Shape {
    const char* name;
    int width, height;
  };
  const Shape shapes[] = {
      {"16:9", 1280, 720}, {"19.5:9", 1688, 780}, {"20:9", 1600, 720}, {"4:3", 1024, 768}, {"upright", 390, 844},
  };
  // The view's corners and the outer figures' and buttons' places.
  const Vec2 points[] = {{20, 20}, {1260, 700}, {90, 430}, {1190, 430}, {640, 360}};
  SDL_Window* sdlWindow = window->window();
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    SDL_SetWindowSize(sdlWindow, shape.width, shape.height);
    Input settled;
    window->events()->Pump(engine, settled);
    int w = 0, h = 0;
    SDL_GetWindowSize(sdlWindow, &w, &h);
    ASSERT_EQ(w, shape.width);
    const float scale = std::min(static_cast<float>(w) / 1280, static_cast<float>(h) / 720);
    const float left = (static_cast<float>(w) - 1280 * scale) / 2, top = (static_cast<float>(h) - 720 * scale) / 2;
    for (const Vec2& p : points) {
      const float wx = left + p.x * scale, wy = top + p.y * scale;
      SDL_Event mouse{};
      mouse.type = SDL_MOUSEBUTTONDOWN;
      mouse.button.windowID = SDL_GetWindowID(sdlWindow);
      mouse.button.button = SDL_BUTTON_LEFT;
      mouse.button.x = static_cast<int>(std::lround(wx));
      mouse.button.y = static_cast<int>(std::lround(wy));
      const Input clicked = Pump(mouse);
      SDL_Event finger{};
      finger.type = SDL_FINGERDOWN;
      finger.tfinger.fingerId = 1;
      finger.tfinger.x = wx / static_cast<float>(w);
      finger.tfinger.y = wy / static_cast<float>(h);
      const Input touched = Pump(finger);
      finger.type = SDL_FINGERUP;
      Pump(finger);
      ASSERT_TRUE(touched.pointerWentDown);
      // Within the rounding of the mouse's whole window pixels.
      const float slack = 1 / scale + 1;
      EXPECT_NEAR(touched.pointer.x, p.x, slack) << "finger at " << p.x << "," << p.y;
      EXPECT_NEAR(touched.pointer.y, p.y, slack) << "finger at " << p.x << "," << p.y;
      EXPECT_NEAR(touched.pointer.x, clicked.pointer.x, slack) << "mouse at " << p.x << "," << p.y;
      EXPECT_NEAR(touched.pointer.y, clicked.pointer.y, slack) << "mouse at " << p.x << "," << p.y;
    }
  }
}

// A window made taller than wide shows a screen with an upright arrangement on
// the upright view, the mouse in that view's pixels; a screen without one, and
// the window made wide again, keep the sideways view.
TEST_F(WindowInput, ATallWindowTurnsTheViewUprightOnlyWhereTheScreenHasAnUprightLayout) {
  engine.RegisterScene("Tall", [](Engine& e) { e.CreateObject("Table").AddComponent<Arrangement>(); });
  ASSERT_TRUE(engine.LoadSceneNow("Tall"));
  ScopedConnection events = engine.AddInputSource(*window->events(), InputOrder::BackEnd);
  SDL_Window* sdlWindow = window->window();
  auto settle = [&](int width, int height) {
    SDL_SetWindowSize(sdlWindow, width, height);
    for (int i = 0; i < 2; ++i) engine.Frame(1.0 / 60, window->renderer());
    int w = 0, h = 0;
    SDL_RenderGetLogicalSize(SDL_GetRenderer(sdlWindow), &w, &h);
    return std::pair{w, h};
  };
  EXPECT_EQ(settle(390, 844), (std::pair{720, 1280}));
  EXPECT_TRUE(engine.upright());
  // The middle of the window is the middle of the upright view.
  SDL_Event mouse{};
  mouse.type = SDL_MOUSEBUTTONDOWN;
  mouse.button.windowID = SDL_GetWindowID(sdlWindow);
  mouse.button.button = SDL_BUTTON_LEFT;
  mouse.button.x = 195;
  mouse.button.y = 422;
  const Input clicked = Pump(mouse);
  EXPECT_NEAR(clicked.pointer.x, 360, 2);
  EXPECT_NEAR(clicked.pointer.y, 640, 2);

  EXPECT_EQ(settle(844, 390), (std::pair{1280, 720}));
  EXPECT_FALSE(engine.upright());
  engine.FindObject("Table")->SetActive(false);
  EXPECT_EQ(settle(390, 844), (std::pair{1280, 720}));
  EXPECT_FALSE(engine.upright());
}

}  // namespace
}  // namespace qf
