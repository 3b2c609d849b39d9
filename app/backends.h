#pragma once
// The one place that knows the back ends: headless (with pictures drawn off
// screen when a screenshot is asked for) or the window.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/options.h"
#include "platform/backend.h"

namespace qf {

// The message for a window asked for where there is no display.
std::string NoDisplayMessage();
// Whether the options can run here; else the message to show (exit status 2).
std::optional<std::string> CheckDisplay(const Options& options);

// A problem that ends a windowed run before its window opens (a profile that
// cannot be used), shown on screen as well; nothing more for a headless run.
void ShowProblemOnScreen(const Options& options, const std::string& text);

struct BackendChoice {
  std::unique_ptr<Backend> backend;  // null on failure
  std::string error;
  bool noDisplay = false;  // the failure: a display was named but could not be reached
};
// `programDir` is where the art is looked for. `report` takes notes for the player.
BackendChoice ChooseBackend(const Options& options, const std::filesystem::path& programDir,
                            std::function<void(const std::string&)> report);

}  // namespace qf
