// The program as a player starts it, in a window (run it under xvfb-run, on
// a display number of its own: xvfb-run -n 4716 ...),
// with the renderer it chooses and an audio device that is heard (SDL's disk
// driver, into /dev/null), so the music is made:
//   launch: from exec to the return of the first SDL_RenderPresent, as the
//     present probe (present_probe.cpp, loaded ahead of SDL) reports it, for
//     the game and for a bare SDL program that opens a window of the same
//     size, with the renderer the game chooses, and presents one cleared
//     frame, in the same run; median of 7
//     launches each, on a first launch (an empty clip cache) and on a launch
//     with the cache warm (goal: at most 1.5 times the bare program on a first
//     launch, 1.3 times on a warm one);
//   memory: the resident set sampled every 50 ms while a scripted match runs
//     for 12 s; its peak (goal: at most 150 MB).
// --csv FILE writes the launch figures as CSV too, for scripts/bench-charts.py.
#include <SDL.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "launch.h"
#include "platform/sdl/renderer_choice.h"

namespace {

namespace fs = std::filesystem;

long ResidentKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

// The bare program: this one run with --bare, on the game's choice of renderer, or with --bare-default
// on SDL's own (a GL driver where there is one, even one that draws on the CPU).
int Bare(bool gamesRenderer) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720,
                                        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  // The renderer the game would take here: a baseline on another would measure the choice, not the launch.
  SDL_Renderer* renderer = !window         ? nullptr
                           : gamesRenderer ? qf::CreateWindowRenderer(window).renderer
                                           : SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (!renderer) return 1;
  SDL_SetRenderDrawColor(renderer, 16, 20, 40, 255);
  SDL_RenderClear(renderer);
  SDL_RenderPresent(renderer);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}

// Milliseconds from exec to the first frame presented, median of 7 launches; `before` runs ahead of
// each. Once it has presented, a launch is stopped (SIGTERM, which the game ends on cleanly).
double MedianFirstPresent(const std::vector<std::string>& args, const std::function<void()>& before) {
  std::vector<double> ms;
  for (int i = 0; i < 7; ++i) {
    before();
    int presented[2];
    if (pipe(presented) != 0) std::exit(1);
    setenv("QF_PRESENT_FD", std::to_string(presented[1]).c_str(), 1);
    setenv("LD_PRELOAD", QF_PRESENT_PROBE, 1);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = Launch(args);
    close(presented[1]);
    char byte = 0;
    const bool told = read(presented[0], &byte, 1) == 1;
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    close(presented[0]);
    unsetenv("QF_PRESENT_FD");
    unsetenv("LD_PRELOAD");
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    const bool ended = WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 128 + SIGTERM);
    if (!told || !ended) {
      std::fprintf(stderr, "%s %s (status %d)\n", args[0].c_str(), told ? "failed" : "presented no frame", status);
      std::exit(1);
    }
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]).starts_with("--bare")) return Bare(std::string(argv[1]) == "--bare");
  std::string csvPath;
  if (argc == 3 && std::string(argv[1]) == "--csv") {
    csvPath = argv[2];
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: window_launch_bench [--csv FILE]\n");
    return 2;
  }
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "no display: run it as xvfb-run -a -s '-screen 0 1280x720x24' %s\n", "window_launch_bench");
    return 1;
  }
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  const std::string program = std::string(QF_BINARY_DIR_FOR_BENCH) + "/quickfive";
  const fs::path dir = fs::temp_directory_path() / ("quickfive-launch-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path cache = dir / "cache";
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  const std::string profile = (dir / "profile.sqlite").string();
  const std::vector<std::string> game = {program, "--seed", "1", "--profile", profile};

  const std::string self = fs::canonical("/proc/self/exe").string();
  const double bare = MedianFirstPresent({self, "--bare"}, [] {});
  const double bareDefault = MedianFirstPresent({self, "--bare-default"}, [] {});
  const double first = MedianFirstPresent(game, [&] { fs::remove_all(cache); });
  // Every clip made and kept, as after a while of play.
  std::ofstream(dir / "wait.txt") << "3 quit\n";
  int status = 0;
  waitpid(Launch({program, "--profile", profile, "--script", (dir / "wait.txt").string()}), &status, 0);
  const double warm = MedianFirstPresent(game, [] {});
  std::printf(
      "exec to the first presented frame, median of 7: bare SDL window %.0f ms; "
      "the game, first launch %.0f ms (%.2fx), warm cache %.0f ms (%.2fx); against a bare window on SDL's "
      "default renderer (%.0f ms): %.2fx and %.2fx\n",
      bare, first, first / bare, warm, warm / bare, bareDefault, first / bareDefault, warm / bareDefault);
  std::fflush(stdout);
  if (!csvPath.empty()) {
    std::ofstream csv(csvPath);
    csv << "launch,ms,times_bare\n";
    for (const auto& [launch, ms] :
         {std::pair{"bare window", bare}, std::pair{"bare window, SDL's renderer", bareDefault},
          std::pair{"first launch", first}, std::pair{"warm launch", warm}})
      csv << '"' << launch << "\"," << ms << ',' << ms / bare << '\n';
    if (!csv) {
      std::fprintf(stderr, "cannot write %s\n", csvPath.c_str());
      return 1;
    }
  }

  std::ofstream(dir / "match.txt") << "0.2 type NameField Alex\n0.3 click NameConfirm\n0.5 click Play\n"
                                      "on NewCard +0.6 tap-answer\n";
  const pid_t pid =
      Launch({program, "--seed", "1", "--profile", profile, "--script", (dir / "match.txt").string(), "--until", "12"});
  long peak = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    peak = std::max(peak, ResidentKb(pid));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::printf("resident memory during a match: peak %.1f MB\n", static_cast<double>(peak) / 1024);
  fs::remove_all(dir);
  return 0;
}
