#pragma once
// Reads input scripts. One command a line:
//   T COMMAND              at T seconds of real time since launch
//   on EVENT +D COMMAND    D seconds after every raising of the controller event EVENT
//   on EVENT*N +D COMMAND  the same, for the first N raisings only
//   on scene:NAME +D ...   D seconds after every load of the scene NAME
// Commands: click NAME, tap NAME, tap-answer, tap-wrong, type NAME TEXT, quit.
// A `#` at the start of a line or after a space begins a comment. Object names
// may be written in double quotes (needed for `type` when the name has spaces);
// for `click` and `tap` the rest of the line is the name. TEXT is the rest of
// the line, its surrounding quotes removed if it has them.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "script/script.h"

namespace qf {

struct ScriptParse {
  Script script;
  std::string error;  // "FILE:LINE: what is wrong", or why the file could not be read
  bool ok() const { return error.empty(); }
};

ScriptParse ParseScript(std::string_view text, std::string_view fileName);

// "FILE:LINE: ..." for the first `on` line whose event or scene is not one of
// those given (it would never act), listing the names that exist; else empty.
std::string CheckTriggerNames(const Script& script, const std::vector<std::string>& events,
                              const std::vector<std::string>& scenes);

// "\"A\", \"B\"", for messages that list what exists.
std::string QuotedNames(const std::vector<std::string>& names);
ScriptParse LoadScript(const std::filesystem::path& path);

}  // namespace qf
