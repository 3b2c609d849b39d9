#pragma once
// A parsed input script: what to do, and when.
#include <optional>
#include <string>
#include <vector>

#include "platform/input.h"

namespace qf {

enum class CommandKind { Click, Tap, TapAnswer, TapWrong, Type, Key, Quit };

struct ScriptCommand {
  CommandKind kind = CommandKind::Quit;
  std::string object;             // click, tap, type
  std::string text;               // type
  KeyCode key = KeyCode::Escape;  // key
  std::string source;             // as written, for the trace
};

struct ScriptEntry {
  enum class Trigger {
    Time,       // `T COMMAND`
    Event,      // `on EVENT +D COMMAND`
    SceneLoad,  // `on scene:NAME +D COMMAND`
  };
  Trigger trigger = Trigger::Time;
  double seconds = 0;        // the time since launch, or the delay after a raising
  std::string name;          // the event or the scene
  std::optional<int> limit;  // `*N`: the first N raisings only
  ScriptCommand command;
  int line = 0;
};

struct Script {
  std::string file;
  std::vector<ScriptEntry> entries;  // in file order
};

}  // namespace qf
