// CPU time of one frame of the match scene at 1280x720, against a frame that
// only clears and presents, side by side in one run: in the window with SDL's
// software renderer and with OpenGL when there is a display (run it under
// xvfb-run), else into an off-screen image. CPU time is the whole process's,
// as a GL driver that draws on the CPU (llvmpipe) does so on threads of its
// own. Prints the median and 99th percentile of each (goal: the match's
// median within 2 times the bare frame's).
#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/art_files.h"
#include "platform/engine.h"
#include "platform/sdl/frame_painter.h"
#include "platform/sdl/offscreen_renderer.h"
#include "platform/sdl/sdl_session.h"
#include "platform/sdl/sdl_window_backend.h"
#include "platform/ui.h"
#include "scenes/main_scene.h"
#include "scenes/registry.h"

namespace {

constexpr int kFrames = 900;

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Figures {
  double median = 0, p99 = 0;
};

Figures Time(const std::function<void()>& frame) {
  std::vector<double> ms;
  for (int i = 0; i < kFrames; ++i) {
    const double start = CpuSeconds();
    frame();
    ms.push_back((CpuSeconds() - start) * 1000);
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms[ms.size() * 99 / 100]};
}

void Press(qf::Engine& engine, const char* name) {
  if (qf::GameObject* o = engine.FindObject(name)) o->GetComponent<qf::Button>()->Press();
}

Figures MatchFrames(qf::Renderer* renderer) {
  qf::Engine engine;
  qf::RegisterScenes(engine);
  engine.LoadSceneNow(qf::kMainSceneName);
  constexpr double kFrame = 1.0 / 60;
  auto frame = [&] { engine.Frame(kFrame, renderer); };
  for (int i = 0; i < 210; ++i) frame();  // past the launch logo
  if (auto* field = engine.FindObject("NameField")) field->GetComponent<qf::InputField>()->SetText("Alex");
  Press(engine, "NameConfirm");
  Press(engine, "Play");
  for (int i = 0; i < 120; ++i) frame();  // down to the table
  return Time(frame);
}

// A window of the same size on the same renderer that only clears and presents.
Figures BareFrames() {
  SDL_Window* window =
      SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, qf::kCanvasWidth, qf::kCanvasHeight, 0);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
  if (!renderer) return {};
  const Figures f = Time([renderer] {
    SDL_SetRenderDrawColor(renderer, 30, 90, 60, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
  });
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  return f;
}

void Print(const std::string& where, const Figures& game, const Figures& bare) {
  std::printf("%-34s match median %6.3f ms  p99 %6.3f ms | clear+present median %6.3f ms  p99 %6.3f ms | %.2fx\n",
              where.c_str(), game.median, game.p99, bare.median, bare.p99, game.median / std::max(bare.median, 1e-6));
  std::fflush(stdout);
}

}  // namespace

int main() {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  qf::ArtFiles art(std::string(QF_SOURCE_DIR_FOR_BENCH) + "/content/art");
  if (!qf::DisplayAvailable()) {
    qf::SdlSession session(qf::SdlSession::Video::None);
    qf::OffscreenRenderer offscreen(art, qf::Screenshooter(std::nullopt), qf::OffscreenRenderer::Paint::EveryFrame);
    const Figures game = MatchFrames(&offscreen);
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, qf::kCanvasWidth, qf::kCanvasHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* bare = SDL_CreateSoftwareRenderer(surface);
    const Figures clear = Time([bare] { SDL_RenderClear(bare); });
    SDL_DestroyRenderer(bare);
    SDL_FreeSurface(surface);
    Print("off-screen software image", game, clear);
    return 0;
  }
  for (const char* driver : {"software", "opengl"}) {
    setenv("SDL_RENDER_DRIVER", driver, 1);
    std::string error;
    std::unique_ptr<qf::SdlWindowBackend> window = qf::SdlWindowBackend::Open(art, {}, error);
    if (!window) {
      std::fprintf(stderr, "no window (%s): %s\n", driver, error.c_str());
      return 1;
    }
    const std::string where = std::string("window, renderer ") + window->rendererName();
    const Figures game = MatchFrames(window->renderer());
    const Figures bare = BareFrames();
    window.reset();
    Print(where, game, bare);
  }
  return 0;
}
