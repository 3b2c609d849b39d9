#pragma once
// `quickfive --list-objects`: the names a script can use, read off the scene
// as it is built, so the list cannot drift from the scene.
#include <string>

#include "platform/engine.h"

namespace qf {

// One line per object of the engine's scene, indented under its parent, with
// what a script can do to it (button, input field, label, tap target) and
// whether it starts hidden.
std::string ListObjects(const Engine& engine);

// The same for a tree the game makes later, as it is once shown; `when` says
// when it exists ("while an advert shows").
std::string ListLaterObjects(const GameObject& root, const std::string& when);

}  // namespace qf
