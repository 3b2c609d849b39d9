#pragma once
// A button's action that replaces the current scene with the one it names.
#include <string>

#include "platform/object.h"

namespace qf {

class LoadScene : public Component {
 public:
  explicit LoadScene(std::string scene = {}) : sceneName(std::move(scene)) {}
  std::string sceneName;  // the scene's

  void LoadSpecificScene();
};

}  // namespace qf
