// The engine's own cost per frame: 500 active objects with per-frame and
// fixed-step components and 100 running timed sequences, with the trace off and
// on, beside a bare loop: the cheapest loop that does the same work (the same
// component bodies called directly, fixed steps from an accumulator, the
// sequences' bodies when due). The ratio of the two is the engine's overhead,
// printed at the end of the run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/json/json_trace_format.h"
#include "platform/ui.h"

namespace {

using namespace qf;

constexpr int kObjects = 500;
constexpr int kRoutines = 100;
constexpr double kFrame = 1.0 / 60;

// The same small work in both loops: a drifting object.
inline void Drift(GameObject& o, float phase) {
  Vec3 p = o.localPosition();
  p.y = std::sin(phase) * 0.1f;
  o.SetLocalPosition(p);
}

class Mover : public Component {
 public:
  void Update() override { Drift(gameObject(), phase += 0.01f); }
  void FixedUpdate() override { ++steps; }
  float phase = 0;
  int steps = 0;
};

class Ticker : public Component {
 public:
  Text* label = nullptr;
  int ticks = 0;
  Routine Tick(float period) {
    for (;;) {
      co_await Wait(period);
      ++ticks;
      if (label) label->SetText("tick");  // a traced effect when the trace is on
    }
  }
};

void BuildScene(Engine& e) {
  for (int i = 0; i < kObjects; ++i) e.CreateObject("mover").AddComponent<Mover>();
  GameObject& hud = e.CreateObject("hud");
  Text& label = hud.AddComponent<Text>();
  for (int i = 0; i < kRoutines; ++i) {
    Ticker& t = e.CreateObject("ticker").AddComponent<Ticker>();
    t.label = &label;
  }
}

void StartTickers(Engine& e) {
  int i = 0;
  for (Ticker* t : e.FindObjectsOfType<Ticker>()) t->StartCoroutine(t->Tick(0.05f + 0.01f * (i++ % 10)));
}

// With the trace on, every line is written out, to nowhere.
void TraceTo(Engine& engine, std::ofstream& sink, bool traceOn) {
  if (!traceOn) return;
  sink.open("/dev/null");
  OpenJsonTrace(engine.trace(), &sink);
}

void EngineFrame(benchmark::State& state, bool traceOn) {
  Engine engine;
  std::ofstream sink;
  TraceTo(engine, sink, traceOn);
  engine.RegisterScene("Bench", BuildScene);
  engine.LoadSceneNow("Bench");
  engine.Frame(kFrame);
  StartTickers(engine);
  for (auto _ : state) engine.Frame(kFrame);
}

void BM_EngineFrame_TraceOff(benchmark::State& s) { EngineFrame(s, false); }
void BM_EngineFrame_TraceOn(benchmark::State& s) { EngineFrame(s, true); }

// The same work without the engine: the movers' bodies called directly (no
// dispatch, so the compiler may inline them), fixed steps from an accumulator,
// and each sequence's body when its time comes.
void BareLoop(benchmark::State& state, bool traceOn) {
  Engine engine;  // only to own the objects and the trace; its frame is never run
  std::ofstream sink;
  TraceTo(engine, sink, traceOn);
  engine.RegisterScene("Bench", BuildScene);
  engine.LoadSceneNow("Bench");
  const std::vector<Mover*> movers = engine.FindObjectsOfType<Mover>();
  Text* label = engine.FindObjectOfType<Text>();
  struct Due {
    double at;
    double period;
  };
  std::vector<Due> routines;
  for (int i = 0; i < kRoutines; ++i) {
    const double period = static_cast<double>(0.05f + 0.01f * static_cast<float>(i % 10));
    routines.push_back({kFrame + period, period});  // begun on the first frame, as the engine's are
  }
  double time = kFrame, accumulator = 0;
  int ticks = 0;
  for (auto _ : state) {
    time += kFrame;
    accumulator += kFrame;
    while (accumulator + 1e-6 >= Engine::kFixedStep) {
      accumulator -= Engine::kFixedStep;
      for (Mover* m : movers) m->Mover::FixedUpdate();
    }
    for (Mover* m : movers) m->Mover::Update();
    for (Due& d : routines)
      if (d.at <= time + 1e-6) {
        d.at += d.period;
        ++ticks;
        label->SetText("tick");
      }
  }
  benchmark::DoNotOptimize(ticks);
}

void BM_BareLoop_TraceOff(benchmark::State& s) { BareLoop(s, false); }
void BM_BareLoop_TraceOn(benchmark::State& s) { BareLoop(s, true); }

BENCHMARK(BM_BareLoop_TraceOff);
BENCHMARK(BM_EngineFrame_TraceOff);
BENCHMARK(BM_BareLoop_TraceOn);
BENCHMARK(BM_EngineFrame_TraceOn);

// Prints the runs as usual, then the engine's time over the bare loop's.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // With repetitions, the median stands for the name; without, the one run.
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      times_[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
  }
  void PrintRatios() const {
    for (const char* trace : {"TraceOff", "TraceOn"}) {
      const auto bare = times_.find(std::string("BM_BareLoop_") + trace);
      const auto engine = times_.find(std::string("BM_EngineFrame_") + trace);
      if (bare == times_.end() || engine == times_.end() || bare->second <= 0) continue;
      std::printf("engine / bare loop, %s: %.2fx\n", trace, engine->second / bare->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  // Interleaved repetitions by default (flags given on the command line come
  // later and win), so a machine that warms up or gets busy favours neither loop.
  std::string repetitions = "--benchmark_repetitions=9", interleave = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args{argv[0], repetitions.data(), interleave.data()};
  args.insert(args.end(), argv + 1, argv + argc);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
