#include "scenes/registry.h"

#include "scenes/demo_scene.h"

namespace qf {

void RegisterScenes(Engine& engine) { engine.RegisterScene(kDemoSceneName, BuildDemoScene); }

}  // namespace qf
