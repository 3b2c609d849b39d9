#include "menus/initial_logo.h"

#include "platform/engine.h"

namespace qf {

void InitialLogo::Awake() {
  // A copy from a later load of the menu goes before it shows anything: the
  // logo of this launch is already alive.
  if (engine().FindObjectsOfType<InitialLogo>(true).size() > 1) {
    engine().Destroy(gameObject());
    return;
  }
  if (GameObject* logo = gameObject().GetChild(0)) logo->SetActive(true);
  engine().DontDestroyOnLoad(gameObject());
  StartCoroutine(HideLogo());
}

Routine InitialLogo::HideLogo() {
  co_await Wait(kShowSeconds);
  if (GameObject* logo = gameObject().GetChild(0)) logo->SetActive(false);
}

}  // namespace qf
