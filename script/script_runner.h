#pragma once
// Plays a script into a running engine, as the last of its input sources.
// Commands run in the input phase of the first frame at or after their time
// that takes input (see Engine::AddInputSource): timed lines at their time since launch,
// `on` lines at the raising's real time plus their delay. Due commands run in
// the order they were scheduled (timed lines in file order, at launch; then `on`
// lines in the order of the raisings). A command scheduled while the input
// phase runs waits for the next frame. A frame carries one pointer press, so a
// second press due in one frame waits for the next (presses keep their order);
// the other commands due meanwhile are not held back by it. Every command is
// traced, refused ones with ok false and the reason, and the run goes on.
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "scenes/figure_board.h"
#include "script/script.h"

namespace qf {

class ScriptRunner final : public InputSource {
 public:
  // Before the first scene load, so `on scene:NAME` sees it.
  ScriptRunner(Engine& engine, Script script, FigureBoardLookup board = FindMatchBoard);
  ~ScriptRunner() override = default;
  ScriptRunner(const ScriptRunner&) = delete;
  ScriptRunner& operator=(const ScriptRunner&) = delete;

  std::size_t pendingCount() const { return pending_.size(); }
  void Pump(Engine& engine, Input& input) override;

 private:
  struct Pending {
    double due;
    const ScriptCommand* command;
  };
  void Raised(ScriptEntry::Trigger trigger, std::string_view name);

  Engine& engine_;
  Script script_;
  FigureBoardLookup board_;
  std::vector<int> raisings_;     // per entry: raisings acted on so far
  std::vector<Pending> pending_;  // in scheduling order
  ScopedConnection input_;
  ScopedConnection events_;
  ScopedConnection scenes_;
};

}  // namespace qf
