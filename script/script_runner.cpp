#include "script/script_runner.h"

#include <exception>
#include <string>
#include <utility>

#include "script/script_commands.h"

namespace qf {

namespace {
// Real time grows by 1/60 a frame; a command at 0.5 s runs on frame 30, not 31.
constexpr double kTimeEpsilon = 1e-6;
}  // namespace

ScriptRunner::ScriptRunner(Engine& engine, Script script, FigureBoardLookup board)
    : engine_(engine), script_(std::move(script)), board_(std::move(board)), raisings_(script_.entries.size(), 0) {
  for (const ScriptEntry& e : script_.entries)
    if (e.trigger == ScriptEntry::Trigger::Time) pending_.push_back({e.seconds, &e.command});

  input_ = engine_.AddInputSource(*this, InputOrder::Script);
  events_ = engine_.eventRaised.Subscribe([this](std::string_view name) { Raised(ScriptEntry::Trigger::Event, name); });
  scenes_ =
      engine_.sceneLoaded.Subscribe([this](const std::string& name) { Raised(ScriptEntry::Trigger::SceneLoad, name); });
}

void ScriptRunner::Raised(ScriptEntry::Trigger trigger, std::string_view name) {
  for (std::size_t i = 0; i < script_.entries.size(); ++i) {
    const ScriptEntry& e = script_.entries[i];
    if (e.trigger != trigger || e.name != name) continue;
    if (e.limit && raisings_[i] >= *e.limit) continue;
    ++raisings_[i];
    pending_.push_back({engine_.realTime() + e.seconds, &e.command});
  }
}

void ScriptRunner::Pump(Engine&, Input& input) {
  const double now = engine_.realTime() + kTimeEpsilon;
  const std::size_t count = pending_.size();  // what commands schedule now waits for the next frame
  std::vector<bool> done(count, false);
  for (std::size_t i = 0; i < count && !engine_.quitRequested(); ++i) {
    const Pending p = pending_[i];  // a copy: running it may schedule more
    if (p.due > now) continue;
    // A frame carries one press: a second one waits for the next frame, but
    // the commands after it still run at their time.
    if (PressesPointer(p.command->kind) && input.pointerWentDown) continue;
    done[i] = true;  // before it runs: a command that fails runs once, not every frame
    CommandOutcome outcome;
    try {
      outcome = RunCommand(engine_, *p.command, board_);
    } catch (const std::exception& e) {
      outcome = {false, std::string("failed: ") + e.what()};
    } catch (...) {
      outcome = {false, "failed"};
    }
    engine_.trace().Script(p.command->source, outcome.ok, outcome.reason);
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < pending_.size(); ++i)
    if (i >= count || !done[i]) pending_[kept++] = pending_[i];
  pending_.resize(kept);
}

}  // namespace qf
