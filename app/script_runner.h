#pragma once
// Plays a script into a running engine. Commands run in the input phase of the
// first frame at or after their time: timed lines at their time since launch,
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

#include "app/figure_board.h"
#include "app/script.h"
#include "platform/engine.h"

namespace qf {

class ScriptRunner {
 public:
  // Before the first scene load, so `on scene:NAME` sees it.
  ScriptRunner(Engine& engine, Script script, FigureBoardLookup board = FindMatchBoard);
  ~ScriptRunner();
  ScriptRunner(const ScriptRunner&) = delete;
  ScriptRunner& operator=(const ScriptRunner&) = delete;

  std::size_t pendingCount() const { return pending_.size(); }

 private:
  struct Pending {
    double due;
    const ScriptCommand* command;
  };
  void RunDue();
  void Raised(ScriptEntry::Trigger trigger, std::string_view name);

  Engine& engine_;
  Script script_;
  FigureBoardLookup board_;
  std::vector<int> raisings_;     // per entry: raisings acted on so far
  std::vector<Pending> pending_;  // in scheduling order
  std::function<void(Engine&)> previousInput_;
  ScopedConnection events_;
  ScopedConnection scenes_;
};

}  // namespace qf
