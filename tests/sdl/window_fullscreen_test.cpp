// F11 in a real window on an X server of the test's own, with no window
// manager, on a screen larger than the canvas: what the window comes back to
// when it leaves fullscreen.
#include <SDL.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "content/art_files.h"
#include "platform/engine.h"
#include "platform/sdl/sdl_window_backend.h"
#include "support/spawn.h"
#include "support/x_server_turn.h"

// In a real window SDL loads the D-Bus client library, which keeps an
// allocation to the end of the process; the leak check (in sanitizer builds)
// is for our code.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace qf {
namespace {

struct View {
  int windowW = 0, windowH = 0;  // the window, as SDL has it
  int outputW = 0, outputH = 0;  // the pixels drawn to
  SDL_Rect viewport{};           // the canvas within them, in canvas pixels
  float scale = 0;
  bool operator==(const View& o) const {
    return windowW == o.windowW && windowH == o.windowH && outputW == o.outputW && outputH == o.outputH &&
           viewport.x == o.viewport.x && viewport.y == o.viewport.y && viewport.w == o.viewport.w &&
           viewport.h == o.viewport.h && scale == o.scale;
  }
};

std::ostream& operator<<(std::ostream& out, const View& v) {
  return out << "window " << v.windowW << "x" << v.windowH << ", output " << v.outputW << "x" << v.outputH << ", view "
             << v.viewport.w << "x" << v.viewport.h << "+" << v.viewport.x << "+" << v.viewport.y << " at scale "
             << v.scale;
}

class Fullscreen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* before = std::getenv("DISPLAY")) displayBefore_ = before;  // for the tests after this one
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed";
    turn_.emplace();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The server picks a free display and writes its number down the pipe.
    xvfb_ = test::Spawn(
        {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1600x900x24", "-nolisten", "tcp"}, {});
    close(fds[1]);
    ASSERT_NE(xvfb_, 0) << "Xvfb did not start";
    std::string display;
    pollfd ready{fds[0], POLLIN, 0};
    for (char c; poll(&ready, 1, 10'000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n';) display += c;
    close(fds[0]);
    ASSERT_FALSE(display.empty()) << "Xvfb named no display";
    setenv("DISPLAY", (":" + display).c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
  }
  void TearDown() override {
    window_.reset();
    unsetenv("SDL_VIDEODRIVER");
    if (displayBefore_)
      setenv("DISPLAY", displayBefore_->c_str(), 1);
    else
      unsetenv("DISPLAY");
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      waitpid(xvfb_, nullptr, 0);
    }
  }

  void Open(WindowOptions options) {
    std::string error;
    window_ = SdlWindowBackend::Open(art_, std::move(options), error);
    ASSERT_TRUE(window_) << error;
    Settle();
  }
  // Lets the X server's answers come in, as frames would.
  void Settle() {
    for (int i = 0; i < 20; ++i) {
      Input input;
      window_->events()->Pump(engine_, input);
      SDL_Delay(10);
    }
  }
  void PressF11() {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_F11;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    Settle();
  }
  View Now() const {
    View v;
    SDL_Window* window = window_->window();
    SDL_Renderer* renderer = SDL_GetRenderer(window);
    SDL_GetWindowSize(window, &v.windowW, &v.windowH);
    SDL_GetRendererOutputSize(renderer, &v.outputW, &v.outputH);
    SDL_RenderGetViewport(renderer, &v.viewport);
    SDL_RenderGetScale(renderer, &v.scale, nullptr);
    return v;
  }

  std::optional<test::XServerTurn> turn_;  // held until the server is gone
  pid_t xvfb_ = 0;
  std::optional<std::string> displayBefore_;
  ArtFiles art_{std::string(QF_SOURCE_DIR) + "/content/art"};
  Engine engine_;
  std::unique_ptr<SdlWindowBackend> window_;
};

TEST_F(Fullscreen, LeavingItGivesBackTheWindowsSizeAndItsLetterboxedView) {
  struct Case {
    const char* name;
    bool startFullscreen;
    int width, height;  // the window's size before F11 (none: as opened)
    int presses;
  };
  const Case cases[] = {
      {"a window made smaller and taller, F11 twice", false, 900, 700, 2},
      {"a window made wider, F11 twice", false, 1100, 400, 2},
      {"started fullscreen, F11 once", true, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open({.fullscreen = c.startFullscreen});
    if (c.width) SDL_SetWindowSize(window_->window(), c.width, c.height);
    Settle();
    const View windowed = c.startFullscreen ? View{} : Now();
    for (int i = 0; i < c.presses; ++i) PressF11();
    EXPECT_FALSE(window_->fullscreen());
    const View back = Now();
    if (c.startFullscreen) {
      EXPECT_EQ(back.windowW, kCanvasWidth);
      EXPECT_EQ(back.windowH, kCanvasHeight);
    } else {
      EXPECT_EQ(back, windowed);
      EXPECT_EQ(back.outputW, c.width) << back;
      EXPECT_NE(back.scale, 1.0f) << back;
    }
    window_.reset();
  }
}

}  // namespace
}  // namespace qf
