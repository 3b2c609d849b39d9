// What the game costs while it waits for a tap: the program as a player
// starts it, in a window (run it under xvfb-run), 10 s at the menu and 10 s
// in a match, with each renderer: the renderer the game chooses for itself,
// SDL's software renderer, and OpenGL (on a machine without a GPU, Mesa's
// llvmpipe). Prints the process's CPU share of one core and its frame rate
// over those 10 s (goals: 55 to 65 frames a second on every renderer; with
// the software renderer at most 5 % of a core at the menu and 10 % in a match).
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "launch.h"
#include "process_cpu.h"

namespace {

namespace fs = std::filesystem;

constexpr double kFrom = 2.0, kTo = 12.0;  // the 10 s measured, after the launch

// The frame numbers the trace gives the script's two marks.
bool MarkFrames(const fs::path& trace, long& first, long& last) {
  std::ifstream in(trace);
  std::string line;
  const std::regex mark(R"re("f":(\d+),"kind":"script".*"command":"click Mark)re");
  std::vector<long> frames;
  while (std::getline(in, line)) {
    std::smatch m;
    if (std::regex_search(line, m, mark)) frames.push_back(std::stol(m[1]));
  }
  if (frames.size() != 2) return false;
  first = frames[0];
  last = frames[1];
  return true;
}

}  // namespace

int main() {
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "no display: run it as xvfb-run -a -s '-screen 0 1280x720x24' %s\n", "window_idle_bench");
    return 1;
  }
  const std::string program = std::string(QF_BINARY_DIR_FOR_BENCH) + "/quickfive";
  const fs::path dir = fs::temp_directory_path() / ("quickfive-idle-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
  char marks[96];
  std::snprintf(marks, sizeof marks, "%.1f click Mark\n%.1f click Mark\n", kFrom, kTo);
  const std::string menu = std::string("# the menu, untouched\n") + marks;
  const std::string match = std::string("0.2 type NameField Alex\n0.3 click NameConfirm\n0.5 click Play\n") +
                            "on NewCard +0.6 tap-answer\n" + marks;

  std::printf("%-10s %-7s %8s %8s\n", "renderer", "scene", "cpu", "fps");
  for (const std::string renderer : {"", "software", "opengl"}) {
    for (const auto& [scene, script] : {std::pair{"menu", menu}, std::pair{"match", match}}) {
      const fs::path scriptFile = dir / "run.qfs", trace = dir / "trace.jsonl";
      std::ofstream(scriptFile) << script;
      fs::remove(dir / "profile.sqlite");
      if (renderer.empty())
        unsetenv("SDL_RENDER_DRIVER");
      else
        setenv("SDL_RENDER_DRIVER", renderer.c_str(), 1);
      const auto start = std::chrono::steady_clock::now();
      const pid_t pid = Launch({program, "--seed", "1", "--profile", (dir / "profile.sqlite").string(), "--script",
                                scriptFile.string(), "--trace", trace.string(), "--until", std::to_string(kTo + 0.5)});
      auto at = [&](double s) {
        std::this_thread::sleep_until(start + std::chrono::duration<double>(s));
        return qf::bench::CpuSeconds(pid);
      };
      const double cpuFrom = at(kFrom), cpuTo = at(kTo);
      int status = 0;
      waitpid(pid, &status, 0);
      long first = 0, last = 0;
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !MarkFrames(trace, first, last)) {
        std::fprintf(stderr, "the program failed (%s, %s)\n", renderer.c_str(), scene);
        return 1;
      }
      std::printf("%-10s %-7s %7.1f%% %8.1f\n", renderer.empty() ? "chosen" : renderer.c_str(), scene,
                  100 * (cpuTo - cpuFrom) / (kTo - kFrom), static_cast<double>(last - first) / (kTo - kFrom));
      std::fflush(stdout);
    }
  }
  fs::remove_all(dir);
  return 0;
}
