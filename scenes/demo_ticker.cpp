/*
 * Runs one counting coroutine at a time, with running_ guarding both its start and its stop.
 */
#include "scenes/demo_ticker.h"

#include <string>

namespace qf {

void DemoTicker::Awake() {
  if (startButton) Listen(startButton->onClick, [this] { Begin(); });
  if (stopButton) Listen(stopButton->onClick, [this] { Stop(); });
}

void DemoTicker::Start() { Begin(); }

void DemoTicker::Begin() {
  if (running_) return;
  running_ = StartCoroutine(Count());
}

void DemoTicker::Stop() {
  if (!running_) return;
  StopAllCoroutines();
  // Count never returns by itself, so without this reset Begin would refuse to restart; ticks_
  // stays, so after "stopped at 3" comes "tick 4".
  running_ = false;
  if (label) label->SetText("stopped at " + std::to_string(ticks_));
  Stopped.Raise(*this);
}

Routine DemoTicker::Count() {
  while (true) {
    co_await Wait(interval);
    ++ticks_;
    if (label) label->SetText("tick " + std::to_string(ticks_));
    Tick.Raise(*this);
  }
}

}  // namespace qf
