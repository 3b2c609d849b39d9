// The program as a player starts it, in a window with SDL's software renderer
// (run it under xvfb-run):
//   launch: from exec to the end of the first presented frame (the program is
//     run with --until set to its first frame, so it ends right after it),
//     art rasterising and music synthesis included; median of 7 launches
//     (goal: at most 400 ms);
//   memory: the resident set sampled every 50 ms while a scripted match runs
//     for 12 s; its peak (goal: at most 150 MB).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

pid_t Launch(const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

long ResidentKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

}  // namespace

int main() {
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "no display: run it as xvfb-run -a -s '-screen 0 1280x720x24' %s\n", "window_launch_bench");
    return 1;
  }
  setenv("SDL_RENDER_DRIVER", "software", 1);  // the renderer of the goals: no GPU
  const std::string program = std::string(QF_BINARY_DIR_FOR_BENCH) + "/quickfive";
  const fs::path dir = fs::temp_directory_path() / ("quickfive-launch-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string profile = (dir / "profile.sqlite").string();

  std::vector<double> ms;
  for (int i = 0; i < 7; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = Launch({program, "--seed", "1", "--profile", profile, "--until", "0.000001"});
    int status = 0;
    waitpid(pid, &status, 0);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "the program failed\n");
      return 1;
    }
  }
  std::sort(ms.begin(), ms.end());
  std::printf("launch to first presented frame (and exit): median %.0f ms, best %.0f ms, worst %.0f ms\n",
              ms[ms.size() / 2], ms.front(), ms.back());

  std::ofstream(dir / "match.txt") << "0.2 type NameField Alex\n0.3 click NameConfirm\n0.5 click Play\n"
                                      "on NewCard +0.6 tap-answer\n";
  const pid_t pid =
      Launch({program, "--seed", "1", "--profile", profile, "--script", (dir / "match.txt").string(), "--until", "12"});
  long peak = 0;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    peak = std::max(peak, ResidentKb(pid));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::printf("resident memory during a match: peak %.1f MB\n", static_cast<double>(peak) / 1024);
  fs::remove_all(dir);
  return 0;
}
