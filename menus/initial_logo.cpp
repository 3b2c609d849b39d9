#include "menus/initial_logo.h"

#include "platform/engine.h"

namespace qf {

void InitialLogo::Awake() {
  if (GameObject* logo = gameObject().GetChild(0)) logo->SetActive(true);
  engine().DontDestroyOnLoad(gameObject());
  StartCoroutine(HideLogo());
  if (engine().FindObjectsOfType<InitialLogo>(true).size() > 1) engine().Destroy(gameObject());
}

Routine InitialLogo::HideLogo() {
  co_await Wait(kShowSeconds);
  if (GameObject* logo = gameObject().GetChild(0)) logo->SetActive(false);
}

}  // namespace qf
