/*
 * Asks the engine to load the scene named in `sceneName`.
 */
#include "menus/load_scene.h"

#include "platform/engine.h"

namespace qf {

void LoadScene::LoadSpecificScene() { engine().LoadScene(sceneName); }

}  // namespace qf
