// The program as a player starts it, in a window (run it under xvfb-run, on
// a display number of its own: xvfb-run -n 4716 ...),
// with the renderer it chooses and an audio device that is heard (SDL's disk
// driver, into /dev/null), so the music is made:
//   launch: from exec to the end of the first presented frame (the program is
//     run with --until set to its first frame, so it ends right after it),
//     against a bare SDL program that opens a window of the same size,
//     presents one cleared frame and ends, in the same run; median of 7
//     launches each, on a first launch (an empty clip cache) and on a launch
//     with the cache warm (goal: at most 1.5 times the bare program on both);
//   memory: the resident set sampled every 50 ms while a scripted match runs
//     for 12 s; its peak (goal: at most 150 MB).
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

namespace {

namespace fs = std::filesystem;

long ResidentKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

// The bare program: this one run with --bare.
int Bare() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720,
                                        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC) : nullptr;
  if (!renderer) return 1;
  SDL_SetRenderDrawColor(renderer, 16, 20, 40, 255);
  SDL_RenderClear(renderer);
  SDL_RenderPresent(renderer);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}

// Median milliseconds from exec to exit of 7 launches; `before` runs ahead of each.
double MedianLaunch(const std::vector<std::string>& args, const std::function<void()>& before) {
  std::vector<double> ms;
  for (int i = 0; i < 7; ++i) {
    before();
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = Launch(args);
    int status = 0;
    waitpid(pid, &status, 0);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "%s failed (status %d)\n", args[0].c_str(), status);
      std::exit(1);
    }
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--bare") return Bare();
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
  const std::vector<std::string> game = {program, "--seed", "1", "--profile", profile, "--until", "0.000001"};

  const double bare = MedianLaunch({fs::canonical("/proc/self/exe").string(), "--bare"}, [] {});
  const double first = MedianLaunch(game, [&] { fs::remove_all(cache); });
  // Every clip made and kept, as after a while of play.
  std::ofstream(dir / "wait.txt") << "3 quit\n";
  int status = 0;
  waitpid(Launch({program, "--profile", profile, "--script", (dir / "wait.txt").string()}), &status, 0);
  const double warm = MedianLaunch(game, [] {});
  std::printf(
      "launch to first presented frame (and exit), median of 7: bare SDL window %.0f ms; "
      "the game, first launch %.0f ms (%.2fx), warm cache %.0f ms (%.2fx)\n",
      bare, first, first / bare, warm, warm / bare);
  std::fflush(stdout);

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
