#pragma once
// Carries out one script command on the running scene, as a player's input
// would: a button press, a pointer press at a point on the screen, typing.
#include <string>

#include "platform/engine.h"
#include "scenes/figure_board.h"
#include "script/script.h"

namespace qf {

struct CommandOutcome {
  bool ok = false;
  std::string reason;  // why it was refused
};

// True for the commands that press the pointer: one press fits in a frame.
bool PressesPointer(CommandKind kind);

CommandOutcome RunCommand(Engine& engine, const ScriptCommand& command, const FigureBoardLookup& board);

}  // namespace qf
