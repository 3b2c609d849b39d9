// CPU time of one frame of the match scene at 1280x720 drawn by SDL's software
// renderer: in the window when there is a display (run it under xvfb-run),
// else into an off-screen image. Prints the median and 99th percentile over
// 30 s of a match (goal: 99th percentile at most 4 ms).
#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "content/art_files.h"
#include "platform/engine.h"
#include "platform/sdl/offscreen_renderer.h"
#include "platform/sdl/sdl_session.h"
#include "platform/sdl/sdl_window_backend.h"
#include "platform/ui.h"
#include "scenes/main_scene.h"
#include "scenes/registry.h"

namespace {

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void Press(qf::Engine& engine, const char* name) {
  if (qf::GameObject* o = engine.FindObject(name)) o->GetComponent<qf::Button>()->Press();
}

}  // namespace

int main() {
  setenv("SDL_RENDER_DRIVER", "software", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  qf::ArtFiles art(std::string(QF_SOURCE_DIR_FOR_BENCH) + "/content/art");
  std::unique_ptr<qf::SdlWindowBackend> window;
  std::unique_ptr<qf::SdlSession> session;
  std::unique_ptr<qf::OffscreenRenderer> offscreen;
  qf::Renderer* renderer = nullptr;
  std::string where;
  if (qf::DisplayAvailable()) {
    std::string error;
    window = qf::SdlWindowBackend::Open(art, {}, error);
    if (!window) {
      std::fprintf(stderr, "no window: %s\n", error.c_str());
      return 1;
    }
    renderer = window->renderer();
    where = std::string("window, renderer ") + window->rendererName();
  } else {
    session = std::make_unique<qf::SdlSession>(qf::SdlSession::Video::None);
    offscreen = std::make_unique<qf::OffscreenRenderer>(art, qf::Screenshooter(std::nullopt),
                                                        qf::OffscreenRenderer::Paint::EveryFrame);
    renderer = offscreen.get();
    where = "off-screen software image (no display)";
  }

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

  std::vector<double> ms;
  for (int i = 0; i < 30 * 60; ++i) {
    const double start = ThreadSeconds();
    frame();
    ms.push_back((ThreadSeconds() - start) * 1000);
  }
  std::sort(ms.begin(), ms.end());
  std::printf("match scene, 1280x720, %s\n", where.c_str());
  std::printf("frames %zu  median %.3f ms  p99 %.3f ms  max %.3f ms\n", ms.size(), ms[ms.size() / 2],
              ms[ms.size() * 99 / 100], ms.back());
  return 0;
}
