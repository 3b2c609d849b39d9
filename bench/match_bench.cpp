// A whole 50-round match on the headless back end, from launch to the match's
// end: the program's own entry point with a fresh profile, a script that plays
// it and the trace written to a file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/quickfive_app.h"

namespace {

namespace fs = std::filesystem;

void BM_FiftyRoundMatch(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / "quickfive-match-bench";
  fs::create_directories(dir);
  const fs::path script = dir / "match.txt", profile = dir / "profile.sqlite", trace = dir / "trace.jsonl";
  // 3 s of start, 5 s a round, 1.5 s to the result: the match ends at 0.5 + 254.5 s.
  std::ofstream(script) << "0.2 click Rounds50\n0.5 click Play\non NewCard +0.4 tap-answer\n255.1 quit\n";
  const std::vector<std::string> args = {"quickfive",      "--headless", "--seed",        "1",       "--profile",
                                         profile.string(), "--script",   script.string(), "--trace", trace.string()};
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());

  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(profile);
    state.ResumeTiming();
    if (qf::RunQuickFive(static_cast<int>(argv.size()), argv.data()) != 0) state.SkipWithError("the run failed");
  }
  // The run must have been the whole match, not an early stop.
  std::ifstream in(trace);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  if (text.find("\"You are the Champion!\"") == std::string::npos) state.SkipWithError("the match did not end");
  state.counters["trace_lines"] = static_cast<double>(std::count(text.begin(), text.end(), '\n'));
  fs::remove_all(dir);
}

BENCHMARK(BM_FiftyRoundMatch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
