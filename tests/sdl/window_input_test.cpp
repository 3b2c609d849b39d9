// What the window hands the engine's input model: SDL events pushed into a
// window opened on SDL's dummy video driver (no display needed).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "content/art_files.h"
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

}  // namespace
}  // namespace qf
