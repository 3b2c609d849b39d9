// The engine's own cost per frame: 500 active objects with per-frame and
// fixed-step components and 100 running timed sequences, with the trace off and
// on, beside a bare loop that makes the same calls directly. The ratio of the
// two is the engine's overhead.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <vector>

#include "platform/json/json_trace_format.h"
#include "platform/engine.h"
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

// The same calls without the engine: the components' own methods in plain
// loops, fixed steps from an accumulator, and the sequences' bodies when due.
void BareLoop(benchmark::State& state, bool traceOn) {
  Engine engine;  // only to own the objects and the trace; its frame is never run
  std::ofstream sink;
  TraceTo(engine, sink, traceOn);
  engine.RegisterScene("Bench", BuildScene);
  engine.LoadSceneNow("Bench");
  // Called through the base, as the engine calls them: a Mover* would let the
  // compiler inline the calls, which no frame loop over components can do.
  std::vector<Component*> movers;
  for (Mover* m : engine.FindObjectsOfType<Mover>()) movers.push_back(m);
  Text* label = engine.FindObjectOfType<Text>();
  struct Due {
    double at;
    float period;
    int ticks;
  };
  std::vector<Due> routines;
  for (int i = 0; i < kRoutines; ++i) routines.push_back({0.05 + 0.01 * (i % 10), 0.05f + 0.01f * (i % 10), 0});
  double time = 0, accumulator = 0;
  for (auto _ : state) {
    time += kFrame;
    accumulator += kFrame;
    while (accumulator >= Engine::kFixedStep) {
      accumulator -= Engine::kFixedStep;
      for (Component* m : movers) m->FixedUpdate();
    }
    for (Component* m : movers) m->Update();
    for (Due& d : routines)
      if (d.at <= time) {
        d.at += d.period;
        ++d.ticks;
        label->SetText("tick");
      }
    benchmark::DoNotOptimize(routines.data());
  }
}

void BM_BareLoop_TraceOff(benchmark::State& s) { BareLoop(s, false); }
void BM_BareLoop_TraceOn(benchmark::State& s) { BareLoop(s, true); }

BENCHMARK(BM_BareLoop_TraceOff);
BENCHMARK(BM_EngineFrame_TraceOff);
BENCHMARK(BM_BareLoop_TraceOn);
BENCHMARK(BM_EngineFrame_TraceOn);

}  // namespace

BENCHMARK_MAIN();
